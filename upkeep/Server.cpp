/*
 * Backs up, restores, counts and checks a PostgreSQL server's records by running pg_dump,
 * pg_restore and pg_amcheck as child programs. dumpServer writes each archive to a hidden partial
 * file in the destination folder, puts it on the disk, checks it, and only then renames it to a
 * name nobody holds. keepServerAside and dailyServerBackup build on dumpServer, and restoreServer
 * dumps the server aside before replacing its tables. countsInArchive counts rows in pg_restore's
 * text output. checkServer gathers connection, table, amcheck, backup-date and stopped-copy
 * problems into one report. told and plainWordsFor turn the programs' failures into messages.
 */
#include "upkeep/Server.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Recordset.h"
#include "store/Copies.h"
#include "store/History.h"
#include "store/Schema.h"
#include "sys/Files.h"
#include "upkeep/Backup.h"
#include "upkeep/Check.h"
#include "upkeep/Leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace upkeep {

namespace {

namespace schema = store::schema;

// True when any of the given pieces occurs in the text; an empty list gives false.
bool mentions(const std::string& text, std::initializer_list<const char*> any)
{
    return std::any_of(any.begin(), any.end(), [&](const char* what) { return text.find(what) != std::string::npos; });
}

// A program's message as the tool tells it: the plain words first, then the program's own lines.
std::string told(const std::string& what, const ProgramRun& run)
{
    // When the errors mention "password authentication failed", the text becomes what + ": the
    // server refused the account …" followed by the program's lines. With no error text and exit
    // status 1, it ends " (exit status 1)" instead.
    std::string text = what;
    if (const std::string plain = plainWordsFor(run.errors); !plain.empty())
        text += ": " + plain;
    if (!run.errors.empty())
        text += "\n" + run.errors;
    else if (run.status < 0)
        text += " (the program was stopped)";
    else
        text += " (exit status " + std::to_string(run.status) + ")";
    return text;
}

// A new file for a copy of the server's records: made by this call alone, never through a link,
// with the mode of the office's backups (its owner and the folder's group read and write it, no
// one else) given before anything is in it; its owner's alone where the group cannot be given.
sys::Fd newArchiveFile(const fs::path& file)
{
    // The file starts at 0600, so no one but its owner can read it before the folder's group is
    // given.
    sys::Fd made = sys::makeNewFile(file, 0600);
    if (!made)
        throw std::runtime_error(file.string() + ": cannot be made: " + std::strerror(errno));
    sys::markWorkedOn(made);
    struct stat folder {};
    // An owner of -1 leaves the owner unchanged and only gives the folder's group. The mode is
    // widened only when that succeeds; otherwise the file stays 0600.
    if (::stat(fs::absolute(file).parent_path().c_str(), &folder) == 0 &&
        ::fchown(made.get(), static_cast<uid_t>(-1), folder.st_gid) == 0)
        ::fchmod(made.get(), store::recordsFileMode);
    return made;
}

// The archive's table of contents (pg_restore -l): what it holds, or why it is not an archive.
std::string contentsOf(const fs::path& archive)
{
    // pg_restore --list prints the archive's table of contents; failing to do so means the file is
    // not a readable archive.
    const ProgramRun run = runProgram(postgresProgram("pg_restore"), {"--list", fs::absolute(archive).string()});
    if (!run.succeeded())
        throw std::runtime_error(archive.string() + " is not a backup of the server's records (pg_restore cannot " +
                                 "read it" + (run.errors.empty() ? std::string() : ": " + run.errors) + ")");
    return run.output;
}

// An archive of the records holds the student table's data.
void checkArchive(const fs::path& archive)
{
    if (!fs::is_regular_file(archive))
        throw std::runtime_error(archive.string() + ": no backup there");
    const std::string contents = contentsOf(archive);
    // The spaces on both sides make "student" match only as a whole table name, not as part of a
    // longer one.
    if (!mentions(contents, {" TABLE DATA public student "}))
        throw std::runtime_error(archive.string() +
                                 " is an archive of PostgreSQL's but holds no records of students: it is not a "
                                 "backup of the records");
}

std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // Gives the local time as YYYY-MM-DD-HHMMSS, 17 characters, well within the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return text;
}

void makeFolder(const fs::path& folder)
{
    // A folder that already exists keeps its permissions.
    if (fs::is_directory(folder))
        return;
    // create_directories may make parent folders too; only the last one gets the restricted
    // permissions below.
    fs::create_directories(folder);
    // The backups hold the records' personal data: the folder is its owner's and group's.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

} // namespace

fs::path keepServerAside(const std::string& server, const fs::path& folder, std::string_view before)
{
    makeFolder(folder);
    const std::string stamp = timeStamp();
    // The first name tried has no number. If "kestran.before-restore-<stamp>.<ending>" is taken,
    // "…-<stamp>-2" is tried next, then -3, and so on.
    for (int n = 1;; ++n) {
        std::string name = "kestran.before-";
        name.append(before).append("-").append(stamp);
        if (n > 1)
            name.append("-").append(std::to_string(n));
        name.append(serverBackupEnding);
        const fs::path aside = folder / name;
        // symlink_status makes even a dangling link count as a taken name.
        if (fs::exists(fs::symlink_status(aside)))
            continue;
        // dumpServer refuses an existing name itself, so a name taken in the meantime ends in
        // WouldReplace and is never overwritten.
        dumpServer(server, aside);
        return aside;
    }
}

std::string plainWordsFor(const std::string& message)
{
    // The first group that matches wins. libpq's messages usually begin with "connection to
    // server", so the account check must come before the reachability check, or a refused password
    // would be told as an unreachable server.
    if (mentions(message,
                 {"password authentication failed", "no password supplied", "no pg_hba.conf entry",
                  "authentication failed", "role \"", "Kerberos", "certificate"}))
        return "the server refused the account (its name or password, or the server's list of who may connect)";
    if (mentions(message, {"permission denied", "must be owner", "must be superuser"}))
        return "the server refused access: the account may not do this";
    if (mentions(message,
                 {"could not connect", "connection to server", "Connection refused", "No such file or directory",
                  "could not translate host name", "timeout expired", "server closed the connection",
                  "Is the server running"}))
        return "the server cannot be reached (it is not running, or the settings' server= names another place)";
    if (mentions(message, {"lock timeout", "could not obtain lock"}))
        return "another connection held the records for too long (a lock waited out)";
    if (mentions(message, {"No space left on device", "could not extend file"}))
        return "the disk is full";
    // An empty answer makes told add no plain words.
    return {};
}

void dumpServer(const std::string& server, const fs::path& dest)
{
    const fs::path pgDump = postgresProgram("pg_dump");
    if (fs::exists(fs::symlink_status(dest)))
        throw store::WouldReplace(dest.string() +
                                  " is there already, and a backup never replaces a file. Nothing was copied: name "
                                  "a new file");
    const fs::path folder = fs::absolute(dest).parent_path();
    if (!fs::is_directory(folder))
        throw std::runtime_error(folder.string() + ": no such folder. Nothing was copied");
    // Partial files that stopped dumps left in this folder are removed before a new one is made.
    removeStoppedCopies(folder);
    // A leading dot hides the partial file, and the process ID keeps two runs apart: destination
    // "x" in process 42 gives ".x.partial-42".
    const fs::path partial =
        folder / (std::string(".") + dest.filename().string() + ".partial-" + std::to_string(::getpid()));
    // A file of the same name left by an earlier process with this ID is removed first, since
    // newArchiveFile only makes a new file.
    store::removeLeftover(partial);
    const sys::Fd made = newArchiveFile(partial);
    try {
        // A restore under way holds the tables: the dump waits for it a while, never for ever.
        const ProgramRun run =
            runProgram(pgDump, {"--format=custom", "--no-password", "--lock-wait-timeout=60000", "--dbname=" + server},
                       {.outputFd = made.get(), .reader = {}, .environment = {}});
        if (!run.succeeded())
            throw std::runtime_error(told("pg_dump could not back up the server's records", run) +
                                     "\nNothing was kept");
        // Syncing before the check and the rename means the finished name never appears for data
        // that is not yet on the disk.
        if (!sys::sync(made))
            throw std::runtime_error(partial.string() + ": cannot be put on the disk: " + std::strerror(errno));
        checkArchive(partial);
        // checkArchive reads by path, so this confirms the path still names the file written
        // through the descriptor.
        if (!sys::sameFile(made, partial))
            throw std::runtime_error(partial.string() + " was replaced while the backup was written");
        if (!sys::renameToFree(partial, dest)) {
            // renameToFree does not replace an existing destination; EEXIST means another run made
            // it first.
            if (errno == EEXIST)
                throw store::WouldReplace(dest.string() + " was made meanwhile, and a backup never replaces a file. " +
                                          "Nothing was copied");
            throw std::runtime_error(dest.string() + ": cannot be made: " + std::strerror(errno));
        }
        // Syncing the folder makes the rename itself last on the disk.
        sys::syncFolder(folder);
    } catch (...) {
        // On any failure the partial file goes and the destination is never made.
        store::removeLeftover(partial);
        throw;
    }
}

std::optional<fs::path> dailyServerBackup(const std::string& server, const fs::path& folder, year_month_day today)
{
    // One archive per day: an existing name, even a dangling link, means the day's backup is there
    // and nothing is dumped.
    const fs::path dest = folder / backupName(today, serverBackupEnding);
    if (fs::exists(fs::symlink_status(dest)))
        return std::nullopt;
    makeFolder(folder);
    try {
        dumpServer(server, dest);
    } catch (const store::WouldReplace&) {
        // fs::exists follows links, so a dangling link made meanwhile is not taken as a finished
        // backup and the error is rethrown.
        if (fs::exists(dest))
            return std::nullopt;
        throw;
    }
    // Older backups are rotated only after a new one is made.
    rotateBackups(folder, today, serverBackupEnding);
    return dest;
}

RecordCounts countsInArchive(const fs::path& archive)
{
    // The archive is checked first, so a file that is no archive fails with the same words as
    // elsewhere.
    checkArchive(archive);
    // The data of the three tables as pg_restore writes it for psql: between a table's COPY line
    // and "\." each row is one line (a line break in a value is written \n).
    std::map<std::string, std::int64_t> rows;
    std::string line;
    std::string table;
    // Acts as a small state machine: an empty table name means the next COPY line is awaited;
    // otherwise every line up to "\." is one row of that table.
    const auto take = [&](const std::string& complete) {
        if (table.empty()) {
            if (complete.starts_with("COPY public.")) {
                // "COPY public." is 12 characters long, so the name runs from there to the next
                // space: "COPY public.student (id, name) FROM stdin;" gives "student". Any quotes
                // around the name are stripped next.
                table = complete.substr(12, complete.find(' ', 12) - 12);
                table.erase(std::remove(table.begin(), table.end(), '"'), table.end());
                // A table's count starts at 0 when its COPY line is seen, so an empty table gives
                // 0 rows.
                rows[table] = 0;
            }
        } else if (complete == "\\.") {
            table.clear();
        } else {
            ++rows[table];
        }
    };
    // --file=- sends the text to standard output, where the reader below receives it. Only the
    // tables in recordsTables are asked for.
    std::vector<std::string> arguments{"--data-only", "--file=-"};
    for (std::string_view name : schema::recordsTables)
        arguments.push_back("--table=" + std::string(name));
    arguments.push_back(fs::absolute(archive).string());
    const ProgramRun run = runProgram(postgresProgram("pg_restore"), arguments,
                                      {.outputFd = -1,
                                       .reader =
                                           [&](std::string_view piece) {
                                               // Pieces arrive without regard to line ends, so a
                                               // partial line is carried in line until its newline
                                               // arrives.
                                               for (const char c : piece) {
                                                   if (c != '\n') {
                                                       line += c;
                                                       continue;
                                                   }
                                                   take(line);
                                                   line.clear();
                                               }
                                           },
                                       .environment = {}});
    if (!run.succeeded())
        throw std::runtime_error(told(archive.string() + " cannot be read", run));
    const auto count = [&](std::string_view name) {
        const auto found = rows.find(std::string(name));
        // A table that does not appear in the output counts as 0 rows.
        return found == rows.end() ? std::int64_t{0} : found->second;
    };
    return {count(schema::studentTable), count(schema::teacherTable), count(schema::usersTable)};
}

ServerRestoreReport restoreServer(const std::string& server, const fs::path& archive, const fs::path& folder)
{
    // A bad archive is refused before anything is dumped or changed.
    checkArchive(archive);
    const fs::path pgRestore = postgresProgram("pg_restore");
    ServerRestoreReport report;
    // If the dump aside fails, it throws, and the restore never starts.
    report.keptAside = keepServerAside(server, folder, "restore");
    // The tables are replaced once no copy of the program is in the middle of a change to them;
    // a copy that holds them longer than a minute stops the restore rather than hold it up for ever.
    const char* options = std::getenv("PGOPTIONS");
    const ProgramRun run =
        runProgram(pgRestore,
                   {"--clean", "--if-exists", "--single-transaction", "--no-owner", "--exit-on-error", "--no-password",
                    "--dbname=" + server, fs::absolute(archive).string()},
                   {.outputFd = -1,
                    .reader = {},
                    .environment = {"PGOPTIONS=" + std::string(options ? options : "") + " -c lock_timeout=60s"}});
    if (!run.succeeded())
        throw std::runtime_error(told("pg_restore could not restore " + archive.string(), run) +
                                 "\nThe server's records are as they were (the restore is one transaction); they "
                                 "were also dumped into " +
                                 report.keptAside.string());
    db::Connection connection;
    // The ID sequences are settled over a fresh connection, once pg_restore has finished.
    openServer(connection);
    settleIdSequences(connection);
    return report;
}

namespace {

// pg_amcheck over the server's tables and indexes, where it is installed: its findings are
// problems; a server without the amcheck extension, or no pg_amcheck here, is only noted.
void amcheck(const std::string& server, ServerCheck& report)
{
    // findPostgresProgram returns nothing rather than failing, so a missing pg_amcheck is only a
    // note.
    const std::optional<fs::path> program = findPostgresProgram("pg_amcheck");
    if (!program) {
        report.notes.push_back("pg_amcheck is not installed here, so the server's tables and indexes were not "
                               "checked for damage (it comes with the package postgresql-client, version 14 or later)");
        return;
    }
    // "--" first: whatever the connection string holds, it is the database to check, not an option.
    const ProgramRun run = runProgram(*program, {"--no-password", "--", server});
    if (run.succeeded())
        return;
    // This exact message is taken to mean the extension is missing in the database, which is noted
    // rather than counted as a problem.
    if (mentions(run.errors, {"amcheck is not installed"})) {
        report.notes.push_back("pg_amcheck did not check the server's tables and indexes: the amcheck extension is "
                               "not installed in the database (a superuser adds it with: CREATE EXTENSION amcheck)");
        return;
    }
    std::string findings = run.output;
    // Trailing newlines are trimmed, so output made only of line breaks counts as no findings.
    while (!findings.empty() && findings.back() == '\n')
        findings.pop_back();
    // Exit status 2 or any findings count as damage; any other failure with no findings is
    // reported as the check not having run.
    if (run.status == 2 || !findings.empty())
        report.problems.push_back("pg_amcheck found damage on the server:\n" + findings +
                                  (run.errors.empty() ? std::string() : "\n" + run.errors));
    else
        report.problems.push_back(told("pg_amcheck could not check the server's tables and indexes", run));
}

} // namespace

ServerCheck checkServer(const std::string& server)
{
    ServerCheck report;
    // Connection and table problems are gathered apart so that they are inserted ahead of
    // amcheck's.
    std::vector<std::string> problems;
    // Set only once openServer succeeds. An error thrown later by checkTables still lets amcheck
    // run, while an unreachable server skips it.
    bool reached = false;
    try {
        db::Connection connection;
        openServer(connection);
        reached = true;
        checkTables(connection, problems, report.rows);
    } catch (const db::Error& error) {
        problems.push_back(serverTrouble(error));
    }
    if (reached)
        amcheck(server, report);
    report.problems.insert(report.problems.begin(), problems.begin(), problems.end());
    // The backup folder is checked whether or not the server was reached.
    checkDatedBackups(serverBackupFolder(), serverBackupEnding, report.problems, report.lastBackup);
    // Each stopped copy is reported as a problem.
    for (const StoppedCopy& copy : stoppedCopies(serverBackupFolder()))
        report.problems.push_back(copy.path.string() + " was left by " + copy.leftBy +
                                  " that was stopped before it ended: the next backup removes it");
    return report;
}

} // namespace upkeep
