// The commands on records kept on a PostgreSQL server (the settings' server=): setup, check,
// backup and restore work there and never on a file; migrate moves a records file's rows to it.
#include "Commands.h"

#include "store/Copies.h"
#include "upkeep/Backup.h"
#include "upkeep/Server.h"

#include "db/Connection.h"
#include "db/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <iostream>
#include <memory>

namespace admin {

namespace {

namespace fs = std::filesystem;

// Joins the three counts into one phrase, choosing singular or plural for each; for example
// students 1, teachers 0 and users 3 give "1 student, 0 teachers, 3 users". The confirmation
// questions and the full-server refusal use this phrase.
std::string countsText(const upkeep::RecordCounts& counts)
{
    const auto count = [](std::int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(counts.students, "student", "students") + ", " + count(counts.teachers, "teacher", "teachers") + ", " +
        count(counts.users, "user", "users");
}

// Prints one indented line per kind of record, setting the server's current count beside the count
// the backup would leave; a restore's dry run shows this.
void countLines(const upkeep::RecordCounts& now, const upkeep::RecordCounts& after)
{
    const auto line = [](const char* what, std::int64_t before, std::int64_t then) {
        std::cout << "  " << what << ": " << before << " now, " << then << " after\n";
    };
    line("students", now.students, after.students);
    line("teachers", now.teachers, after.teachers);
    line("users", now.users, after.users);
}

// The question goes to standard error, so standard output carries only results. Only y, Y, yes,
// Yes or YES mean yes; any other answer, an empty line or the end of input means no.
bool yes(const std::string& question)
{
    std::cerr << "kestran-admin: " << question << " [y/N] " << std::flush;
    std::string answer;
    // At the end of input the answer stays empty, so the result is no. The newline makes the next
    // message start on a line of its own.
    if (!std::getline(std::cin, answer))
        std::cerr << '\n';
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

// Every command runs inside this, so a thrown error becomes one complaint and the failed status
// instead of ending the tool. A db::Error is described through upkeep::serverTrouble, and any
// other std::exception by its what().
int attempt(const std::function<int()>& work)
{
    try {
        return work();
    } catch (const db::Error& error) {
        complain(upkeep::serverTrouble(error));
        return failed;
    } catch (const std::exception& error) {
        complain(error.what());
        return failed;
    }
}

} // namespace

// The server name appears only in the messages; the connection itself comes from openServer. With
// create, the tables are made and the setup succeeds. Without it, setup only reports the missing
// tables and fails, pointing to --create.
int serverSetup(const std::string& server, bool create)
{
    return attempt([&] {
        db::Connection connection;
        upkeep::openServer(connection);
        if (create) {
            upkeep::createServerTables(connection);
            std::cout << "records on the server ready: " << server << '\n';
            return fine;
        }
        const std::vector<std::string> missing = upkeep::missingServerTables(connection);
        if (missing.empty()) {
            std::cout << "records on the server ready: " << server << '\n';
            return fine;
        }
        std::string names;
        // Joins the names with commas, for example {"a", "b"} gives "a, b".
        for (const std::string& name : missing)
            names += (names.empty() ? "" : ", ") + name;
        complain("the server " + server + " lacks the tables " + names +
                 ".\nMake them (nothing else on the server is touched) with:\n  kestran-admin setup --create");
        return failed;
    });
}

// The report from checkServer is shown either as one JSON object or as lines of text. In both
// forms the status is fine only when problems is empty, and notes never change it.
int serverCheck(const std::string& server, bool json)
{
    return attempt([&] {
        const upkeep::ServerCheck report = upkeep::checkServer(server);
        if (json) {
            QJsonObject rows;
            for (const auto& [table, count] : report.rows)
                rows.insert(QString::fromStdString(table), static_cast<qint64>(count));
            QJsonArray problems;
            for (const std::string& problem : report.problems)
                problems.append(QString::fromStdString(problem));
            QJsonArray notes;
            for (const std::string& note : report.notes)
                notes.append(QString::fromStdString(note));
            // The "sound" value repeats the status test. "last_backup" is JSON null when the
            // report has no backup.
            const QJsonObject outcome{
                {"records_server", QString::fromStdString(server)},
                {"sound", report.problems.empty()},
                {"problems", problems},
                {"notes", notes},
                {"rows", rows},
                {"last_backup",
                 report.lastBackup ? QJsonValue(QString::fromStdString(report.lastBackup->string()))
                                   : QJsonValue(QJsonValue::Null)},
            };
            std::cout << QJsonDocument(outcome).toJson().toStdString();
            return report.problems.empty() ? fine : failed;
        }
        std::cout << "records server: " << server << '\n';
        // The text form lists the rows, then the last backup, then the notes and problems, and
        // ends with a one-word verdict that a script can read.
        for (const auto& [table, rows] : report.rows)
            std::cout << "  " << table << ": " << rows << (rows == 1 ? " row" : " rows") << '\n';
        std::cout << "last backup: " << (report.lastBackup ? report.lastBackup->string() : "none") << '\n';
        for (const std::string& note : report.notes)
            std::cout << "note: " << note << '\n';
        for (const std::string& problem : report.problems)
            std::cout << "PROBLEM: " << problem << '\n';
        std::cout << (report.problems.empty() ? "sound" : "NOT SOUND") << '\n';
        return report.problems.empty() ? fine : failed;
    });
}

// Without a destination, the day's backup goes into the server backup folder. An empty result from
// dailyServerBackup is reported as today's backup already being there, and the complaint suggests
// an explicit name instead.
int serverBackup(const std::string& server, const std::string& dest)
{
    return attempt([&] {
        if (dest.empty()) {
            const fs::path folder = upkeep::serverBackupFolder();
            const std::optional<fs::path> made = upkeep::dailyServerBackup(server, folder, upkeep::today());
            if (!made) {
                const fs::path today = folder / upkeep::backupName(upkeep::today(), upkeep::serverBackupEnding);
                complain("today's backup " + today.string() +
                         " is there already and is kept. To make another copy now, name it, for example: "
                         "kestran-admin backup " +
                         (folder / ("kestran-now" + std::string(upkeep::serverBackupEnding))).string());
                return failed;
            }
            std::cout << "backup made and checked: " << made->string() << '\n';
            return fine;
        }
        // A destination that is an existing folder gets the day's backup name inside it. Any other
        // destination is taken as the file's own path.
        fs::path copy = pathOf(dest);
        if (fs::is_directory(copy))
            copy /= upkeep::backupName(upkeep::today(), upkeep::serverBackupEnding);
        upkeep::dumpServer(server, copy);
        std::cout << "backup made and checked: " << copy.string() << '\n';
        return fine;
    });
}

// With --dry-run, or without --yes, both sets of counts are read before anything changes. A dry
// run then prints them and stops. Otherwise a person at a terminal must answer yes; with no
// terminal the command fails as misused. --yes without --dry-run goes straight to the restore.
int serverRestore(const std::string& server, const std::string& from, bool yesGiven, bool dryRun)
{
    return attempt([&] {
        const fs::path archive = pathOf(from);
        if (dryRun || !yesGiven) {
            const upkeep::RecordCounts after = upkeep::countsInArchive(archive);
            db::Connection connection;
            upkeep::openServer(connection);
            const upkeep::RecordCounts now = upkeep::countRecords(connection);
            // The connection is closed before the question is asked. restoreServer is given the
            // server name, not this connection.
            connection.Close();
            if (dryRun) {
                std::cout << "would replace the records on the server " << server << " with the backup " << from
                          << '\n';
                countLines(now, after);
                // DATE-TIME is printed literally, as a pattern; the real name is known only once
                // the dump is made.
                std::cout << "the records as they are would be dumped first into "
                          << upkeep::serverBackupFolder().string() << "/kestran.before-restore-DATE-TIME"
                          << upkeep::serverBackupEnding << "\nnothing was changed (--dry-run)\n";
                return fine;
            }
            if (!atTerminal()) {
                complain("restore replaces the records on the server " + server + " with " + from +
                         ", and there is no terminal to ask whether to: nothing was changed. Run it again with "
                         "--yes to restore, or with --dry-run to see what would change");
                return misused;
            }
            if (!yes("replace the records on the server " + server + " (" + countsText(now) + ") with the backup " +
                     from + " (" + countsText(after) + ")? They are dumped first into " +
                     upkeep::serverBackupFolder().string() + ".")) {
                complain("nothing was restored");
                return failed;
            }
        }
        // The current records are dumped into the backup folder before they are replaced, and
        // keptAside names that dump.
        const upkeep::ServerRestoreReport report = upkeep::restoreServer(server, archive, upkeep::serverBackupFolder());
        std::cout << "restored the records on the server " << server << " from " << from << '\n';
        std::cout << "the records as they were are kept as " << report.keptAside.string() << '\n';
        return fine;
    });
}

// Registers migrate and returns the command paired with the function that runs it once the command
// line has been parsed.
Command addMigrate(CLI::App& tool)
{
    struct Arguments {
        std::string file;
        upkeep::MigrateOptions options;
        bool yes = false;
    };
    // CLI11 writes into these fields during parsing, after addMigrate has returned. The run
    // closure reads them too, so both hold the shared pointer.
    auto args = std::make_shared<Arguments>();
    CLI::App* command = tool.add_subcommand(
        "migrate",
        "Copy every row of a records file (users, students, teachers, their bins, the history) to the server the "
        "settings name, with their IDs, in one transaction: all or nothing. The file is only read");
    command->add_option("FILE", args->file, "The records file to copy")->required()->check(fileName());
    command->add_flag("--replace", args->options.replace,
                      "Replace the records the server holds (dumped first into the backups folder); without it a "
                      "server that holds records is refused. At a terminal it asks first; elsewhere it needs --yes");
    command->add_flag("-y,--yes", args->yes, "Do not ask before replacing: the answer is yes");
    command->add_flag("-n,--dry-run", args->options.dryRun,
                      "Check every row and say what would be copied, and change nothing");
    return {command, [args] {
                return attempt([&]() -> int {
                    // With no server named in the settings there is nowhere to copy to; this is
                    // checked before the file is even looked at.
                    const std::optional<std::string> server = upkeep::recordsServer();
                    if (!server) {
                        complain("the settings name no server (the settings file's [records] server=): the "
                                 "records are in the file, and migrate has nowhere to copy them");
                        return failed;
                    }
                    const fs::path file = pathOf(args->file);
                    // The question is asked only for a real replace without --yes. A dry run or a
                    // migrate without --replace skips it, and migrateFile then refuses a server
                    // that holds records by throwing ServerNotEmpty.
                    if (args->options.replace && !args->options.dryRun && !args->yes) {
                        db::Connection connection;
                        upkeep::openServer(connection);
                        const upkeep::RecordCounts now = upkeep::countRecords(connection);
                        connection.Close();
                        if (!atTerminal()) {
                            complain("migrate --replace replaces the records on the server " + *server +
                                     ", and there is no terminal to ask whether to: nothing was changed. Run it "
                                     "again with --yes, or with --dry-run to see what would be copied");
                            return misused;
                        }
                        // The question sets the server's current counts beside the file's counts,
                        // which countsInFile reads from the file.
                        if (!yes("replace the records on the server " + *server + " (" + countsText(now) +
                                 ") with those of " + file.string() + " (" + countsText(upkeep::countsInFile(file)) +
                                 ")? They are dumped first into " + upkeep::serverBackupFolder().string() + ".")) {
                            complain("nothing was moved");
                            return failed;
                        }
                    }
                    upkeep::MigrateReport report;
                    try {
                        report = upkeep::migrateFile(file, *server, args->options);
                    } catch (const upkeep::MigrationRefused& refused) {
                        // Each refused value is told on a line of its own, naming its table, row,
                        // field and reason. The exception's summary follows them.
                        for (const upkeep::RefusedValue& value : refused.refused)
                            complain(value.table + ", " + value.row + ", field " + value.field + ": " + value.why);
                        complain(refused.what());
                        return failed;
                    } catch (const upkeep::ServerNotEmpty& full) {
                        complain("the server " + *server + " holds records already (" + countsText(full.now) +
                                 "): nothing was moved. To replace them with the file's, run again with --replace");
                        return failed;
                    }
                    // The rows per table are printed both for a dry run and for a real copy.
                    for (const auto& [table, rows] : report.rows)
                        std::cout << "  " << table << ": " << rows << (rows == 1 ? " row" : " rows") << '\n';
                    if (args->options.dryRun) {
                        std::cout << "every row of " << file.string()
                                  << " can be copied to the server (a dry run: nothing was copied)\n";
                        return fine;
                    }
                    // This line appears only when migrateFile reports a path where the server's
                    // earlier records were dumped.
                    if (!report.keptAside.empty())
                        std::cout << "the server's records as they were are kept as " << report.keptAside.string()
                                  << '\n';
                    std::cout << "copied " << file.string() << " to the server " << *server << '\n';
                    return fine;
                });
            }};
}

} // namespace admin
