#include "store/Admin.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/Content.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Recordset.h"
#include "db/Statement.h"
#include "store/Backup.h"
#include "store/Csv.h"
#include "store/Rows.h"
#include "store/Schema.h"

#include <QUtf8StringView>
#include <sqlite3.h>

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace store {

namespace {

struct Kind {
    std::string_view table;
    BinnedTable binned;
};

Kind kindOf(Records records)
{
    if (records == Records::Students)
        return {"student", {"student", schema::studentBin, schema::createStudentBin}};
    return {"Teacher", {"Teacher", schema::teacherBin, schema::createTeacherBin}};
}

// A records file that must be there: the tool never makes one by mistake.
void openExisting(db::Connection& connection, const fs::path& file)
{
    if (!fs::is_regular_file(file))
        throw std::runtime_error(file.string() + ": no records file there");
    connection.OpenFile(file);
}

bool has(const std::vector<std::string>& names, std::string_view name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return db::sameName(n, name); });
}

std::string quotedList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + db::quoteIdentifier(name);
    return list;
}

std::int64_t countOf(db::Connection& connection, std::string_view table)
{
    db::Recordset count;
    count.Open("SELECT count(*) AS n FROM " + db::quoteIdentifier(table), connection, db::adOpenStatic,
               db::adLockReadOnly);
    return std::get<std::int64_t>(count.Fields().Item("n").Value);
}

std::string localStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// SQLite's verdict on a file opened for reading only: "ok" when sound; with the three tables,
// "ok" only when it also holds the three tables of a records file.
std::string verdictOn(const fs::path& file, int flags = 0, bool threeTables = true)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | flags, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    try {
        db::Statement check(db.get(), "PRAGMA integrity_check");
        std::string verdict;
        while (check.step())
            verdict += (verdict.empty() ? "" : "; ") + db::toText(check.column(0));
        if (verdict != "ok" || !threeTables)
            return verdict;
        db::Statement tables(db.get(),
                             "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name "
                             "COLLATE NOCASE IN ('users', 'student', 'Teacher')");
        tables.step();
        return db::toText(tables.column(0)) == "3" ? "ok" : "it does not hold the three tables of a records file";
    } catch (const db::Error& error) {
        return error.what();
    }
}

// The n-th name, free or not, under which a restore keeps the records file as it was.
fs::path asideName(const fs::path& file, int n)
{
    std::string name = file.string();
    name += ".before-restore-";
    name += localStamp();
    if (n > 1) {
        name += '-';
        name += std::to_string(n);
    }
    return name;
}

// The records file as it was, copied aside by a restore: under a temporary name until the
// restore is done, and under its own name once it is.
struct Aside {
    fs::path name;
    fs::path partial;
    // Open, and so marked as worked on, until the restore is done.
    Fd made;
};

// Copies the records file, as it is, to a new file beside it through the connection that holds
// its lock. Opening the file any other way would let go of that lock: a POSIX lock belongs to
// the process and the file, and goes at the first close of any descriptor on the file, after
// which another copy of the program could write while SQLite here believes it holds the lock.
Aside keepCopy(const fs::path& file, sqlite3* locked)
{
    for (int n = 1; n < 100; ++n) {
        const fs::path name = asideName(file, n);
        if (fs::exists(fs::symlink_status(name)))
            continue;
        const fs::path partial = name.string() + ".partial";
        Fd made = newCopyFile(file, partial);
        if (!made)
            continue;
        try {
            copyDatabase(locked, partial, file.string());
            finishCopy(made, partial);
        } catch (...) {
            removeLeftover(partial);
            throw;
        }
        return {name, partial, std::move(made)};
    }
    throw std::runtime_error(file.string() + ": no free name beside it to keep the file as it was");
}

// Gives a copy kept aside its own name, which only a free name can be.
bool finishName(const fs::path& partial, const fs::path& name)
{
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if ((errno != EINVAL && errno != ENOSYS) || fs::exists(fs::symlink_status(name)))
        return false;
    return ::rename(partial.c_str(), name.c_str()) == 0;
}

// The names a restore that replaced a damaged file gave the file as it was, that still lead to
// the records file itself: that restore was stopped before it put its backup in place.
std::vector<fs::path> secondNames(const fs::path& file)
{
    std::vector<fs::path> found;
    const std::string ours = file.filename().string() + ".before-restore-";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::absolute(file).parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        std::error_code unlike;
        if (name.starts_with(ours) && !name.ends_with(".partial") && !name.ends_with("-journal") &&
            entry.is_regular_file(unlike) && !entry.is_symlink(unlike) && fs::equivalent(entry.path(), file, unlike))
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A copy kept aside by a restore that was stopped: that restore changed nothing when the records
// still hold what the copy holds (or the copy was never whole), and the copy then goes; otherwise
// it is the records as they were before the restore, and is kept under its finished name.
std::vector<std::string> settleStoppedRestores(const fs::path& file)
{
    std::vector<std::string> notes;
    for (const fs::path& name : secondNames(file)) {
        if (::unlink(name.c_str()) == 0)
            notes.push_back("removed " + name.string() +
                            ", another name of the records file left by a restore that was stopped before it "
                            "replaced the file");
    }
    const std::string ours = file.filename().string() + ".before-restore-";
    for (const StoppedCopy& copy : stoppedCopies(fs::absolute(file).parent_path())) {
        if (!copy.keptAside || !copy.path.filename().string().starts_with(ours))
            continue;
        bool same = verdictOn(copy.path, SQLITE_OPEN_NOFOLLOW, false) != "ok";
        if (!same) {
            try {
                same = db::sameContent(file, copy.path);
            } catch (const db::Error&) {
                // The records cannot be compared with it: it is kept.
            }
        }
        const std::string name = copy.path.string();
        if (same) {
            removeLeftover(copy.path);
            notes.push_back("removed " + name +
                            ", a copy kept aside by a restore that was stopped before it changed "
                            "the records");
            continue;
        }
        const fs::path finished = name.substr(0, name.size() - std::string_view(".partial").size());
        if (finishName(copy.path, finished))
            notes.push_back("a restore was stopped after it had put its backup in place: the records file as it was "
                            "before it is kept as " +
                            finished.string());
        else
            notes.push_back("a restore was stopped after it had put its backup in place: the records file as it was "
                            "before it is kept as " +
                            name);
    }
    return notes;
}

std::runtime_error notRestored(const fs::path& file, const std::string& why)
{
    return std::runtime_error(file.string() + " was not restored and is as it was: " + why);
}

// Rewrites a sound file in place, in one transaction: a copy of the program that has the file
// open (the student list) then sees the restored rows. The transaction holds the file's read
// lock from before the copy kept aside to the end, so no other copy of the program can commit in
// between; one in the middle of a write when the restore wants to write makes it stop, changing
// nothing. (SQLite copies a file only from a connection that is not writing to it, so the copy is
// made under the read lock.) Returns where the file as it was is kept, or nothing for a file
// SQLite cannot read as a database: only such a file is replaced whole.
std::optional<fs::path> restoreInPlace(const fs::path& file, const fs::path& backup)
{
    db::Connection connection;
    std::optional<Aside> aside;
    // The transaction rolls back: the file is as it was, and the copy of it is not needed.
    const auto undo = [&] {
        try {
            connection.RollbackTrans();
        } catch (const db::Error&) {
            // SQLite rolls the file back from its journal when it is next opened.
        }
        if (aside)
            removeLeftover(aside->partial);
    };
    try {
        connection.OpenFile(file);
        db::Command attach(connection, "ATTACH DATABASE ? AS backup");
        attach.Parameters().Append(backup.string());
        attach.Execute();
        db::Command(connection, "BEGIN").Execute();
        db::Statement(connection.handle(), "SELECT count(*) FROM main.sqlite_master").run();
        aside.emplace(keepCopy(file, connection.handle()));
        const auto names = [&](const char* sql) {
            std::vector<std::pair<std::string, std::string>> found;
            db::Statement list(connection.handle(), sql);
            while (list.step())
                found.emplace_back(db::toText(list.column(0)), db::toText(list.column(1)));
            return found;
        };
        for (const auto& [type, name] :
             names("SELECT type, name FROM main.sqlite_master WHERE type IN ('view', 'table') AND name NOT "
                   "LIKE 'sqlite\\_%' ESCAPE '\\'"))
            db::Command(connection,
                        "DROP " + std::string(type == "view" ? "VIEW " : "TABLE ") + "main." +
                            db::quoteIdentifier(name))
                .Execute();
        for (const auto& [name, sql] :
             names("SELECT name, sql FROM backup.sqlite_master WHERE type = 'table' AND name NOT LIKE "
                   "'sqlite\\_%' ESCAPE '\\' ORDER BY rowid")) {
            db::Command(connection, sql).Execute();
            db::Command(connection,
                        "INSERT INTO main." + db::quoteIdentifier(name) + " SELECT * FROM backup." +
                            db::quoteIdentifier(name))
                .Execute();
        }
        for (const auto& [name, sql] : names("SELECT name, sql FROM backup.sqlite_master WHERE type IN "
                                             "('index', 'trigger', 'view') AND sql IS NOT NULL ORDER BY rowid"))
            db::Command(connection, sql).Execute();
        // The IDs go on from where the backup's left off. A backup whose tables give no IDs of
        // their own has no sequence to take them from.
        const auto hasSequence = [&](const std::string& in) {
            return !names(("SELECT name, sql FROM " + in + ".sqlite_master WHERE name = 'sqlite_sequence'").c_str())
                        .empty();
        };
        if (hasSequence("main")) {
            db::Command(connection, "DELETE FROM main.sqlite_sequence").Execute();
            if (hasSequence("backup"))
                db::Command(connection, "INSERT INTO main.sqlite_sequence SELECT * FROM backup.sqlite_sequence")
                    .Execute();
        }
        db::Command(connection, "COMMIT").Execute();
    } catch (const db::Error& error) {
        undo();
        const int primary = error.code() & 0xff;
        if (primary == SQLITE_BUSY)
            throw std::runtime_error(file.string() +
                                     " is in use by another copy of the program: try again when it is idle");
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            return std::nullopt;
        throw notRestored(file, error.what());
    } catch (const std::exception& error) {
        undo();
        throw notRestored(file, error.what());
    }
    // Done: the copy aside is the file as it was before a restore that happened.
    if (!finishName(aside->partial, aside->name))
        return aside->partial;
    const Fd folder(::open(fs::absolute(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
    return aside->name;
}

// Puts the backup in the place of a records file SQLite cannot read, or of none. The copy is
// made and checked beside the file first; the file keeps its place until the copy takes it, and
// is then kept under a name of its own, which is returned.
fs::path replaceWhole(const fs::path& file, const fs::path& backup, bool hadFile)
{
    const auto failed = [&](const std::string& why) {
        return hadFile ? notRestored(file, why) : std::runtime_error(file.string() + " was not restored: " + why);
    };
    // Made anew under a name of the program's own (what a restore that was stopped left there goes
    // first), and renamed into place once whole and sound.
    const fs::path partial = file.string() + ".restoring";
    removeLeftover(partial);
    try {
        const Fd made = newCopyFile(file, partial);
        if (!made)
            throw std::runtime_error(partial.string() + ": cannot be made: " + std::strerror(EEXIST));
        try {
            copyDatabase(backup, partial);
            if (const std::string verdict = verdictOn(partial, SQLITE_OPEN_NOFOLLOW); verdict != "ok")
                throw std::runtime_error("the copy of " + backup.string() + " failed its check: " + verdict);
            finishCopy(made, partial);
        } catch (...) {
            removeLeftover(partial);
            throw;
        }
    } catch (const std::exception& error) {
        throw failed(error.what());
    }
    if (!hadFile) {
        fs::rename(partial, file);
        return {};
    }

    // The file as it was gets a second name first (a hard link), so that there is a records file
    // at every moment; on a file system without hard links it is renamed.
    fs::path aside;
    bool linked = false;
    for (int n = 1; n < 100 && aside.empty(); ++n) {
        const fs::path name = asideName(file, n);
        if (::link(file.c_str(), name.c_str()) == 0) {
            aside = name;
            linked = true;
        } else if (errno != EEXIST && !fs::exists(fs::symlink_status(name))) {
            if (::rename(file.c_str(), name.c_str()) != 0) {
                const int error = errno;
                removeLeftover(partial);
                throw failed("it cannot be kept under another name: " + std::string(std::strerror(error)));
            }
            aside = name;
        }
    }
    if (aside.empty()) {
        removeLeftover(partial);
        throw failed("there is no free name beside it to keep it under");
    }
    // A journal beside the file is the file's own: left there, SQLite would play it into the
    // restored file.
    const fs::path journal = file.string() + "-journal";
    const fs::path asideJournal = aside.string() + "-journal";
    const bool hadJournal = fs::exists(fs::symlink_status(journal));
    if ((hadJournal && ::rename(journal.c_str(), asideJournal.c_str()) != 0) ||
        ::rename(partial.c_str(), file.c_str()) != 0) {
        const int error = errno;
        if (hadJournal)
            ::rename(asideJournal.c_str(), journal.c_str());
        removeLeftover(partial);
        if (linked) {
            ::unlink(aside.c_str());
        } else if (::rename(aside.c_str(), file.c_str()) != 0) {
            throw std::runtime_error(file.string() + " was not restored: " + std::strerror(error) +
                                     "; the file as it was is kept as " + aside.string());
        }
        throw failed(std::strerror(error));
    }
    return aside;
}

// Takes off the apostrophe export put before a text a spreadsheet would take for a formula (or
// before one that starts with an apostrophe itself): exactly what CsvWriter adds, and nothing
// else, so that 't Hart keeps its own.
void takeOffGuard(std::string& text)
{
    if (text.size() >= 2 && text.front() == '\'' &&
        std::string_view("=+-@\t\r'").find(text[1]) != std::string_view::npos)
        text.erase(0, 1);
}

std::string dayText(std::chrono::year_month_day day)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

// The backups: one there, the newest made within two days, none dated after today, and nothing
// left by a backup or restore that was stopped.
void checkBackups(const fs::path& file, CheckReport& report)
{
    using namespace std::chrono;
    const fs::path folder = backupFolder(file);
    const year_month_day now = today();
    const auto backups = datedBackups(folder);
    const auto newest = std::find_if(backups.rbegin(), backups.rend(),
                                     [&](const auto& backup) { return sys_days(backup.first) <= sys_days(now); });
    if (newest == backups.rend()) {
        report.problems.push_back("there is no backup in " + folder.string() +
                                  ": the program makes one at the first log-in of each day, and kestran-admin "
                                  "backup makes one now");
    } else {
        report.lastBackup = newest->second;
        if (const days age = sys_days(now) - sys_days(newest->first); age > days(2))
            report.problems.push_back(
                "the newest backup, " + newest->second.string() + ", is " + std::to_string(age.count()) +
                " days old: none has been made since " + dayText(newest->first) +
                " (the program makes one at the first log-in of each day, and tells why it could not; kestran-admin "
                "backup makes one now)");
    }
    for (const auto& [day, path] : backups)
        if (sys_days(day) > sys_days(now))
            report.problems.push_back("the backup " + path.string() + " is dated " + dayText(day) + ", after today (" +
                                      dayText(now) +
                                      "): it was made while this machine's clock was set ahead, and holds the records "
                                      "as they were then. While it has that name, no backup is made on that day. Give "
                                      "it another name: mv " +
                                      path.string() + " " + path.string() + ".made-early");
    std::vector<StoppedCopy> stopped = stoppedCopies(fs::absolute(file).parent_path());
    const std::vector<StoppedCopy> inBackups = stoppedCopies(folder);
    stopped.insert(stopped.end(), inBackups.begin(), inBackups.end());
    for (const fs::path& name : secondNames(file))
        report.problems.push_back(name.string() +
                                  " is another name of the records file itself, left by a restore that was stopped "
                                  "before it replaced the file: the next restore removes it");
    for (const StoppedCopy& copy : stopped)
        report.problems.push_back(
            copy.path.string() + " was left by " + copy.leftBy + " that was stopped before it ended" +
            (copy.keptAside ? ": it is the records file as it was before that restore; the next restore removes it "
                              "if that restore changed nothing, and otherwise keeps it under its finished name"
                            : ": the next " + std::string(copy.leftBy == "a backup" ? "backup" : "backup or restore") +
                     " removes it"));
}

std::string groupName(gid_t gid)
{
    const group* found = ::getgrgid(gid);
    return found ? found->gr_name : std::to_string(gid);
}

// Every account of the records folder's group (the office's) reads and writes the records file.
void checkAccess(const fs::path& file, std::vector<std::string>& problems)
{
    struct stat st {
    }, in{};
    const fs::path folder = fs::absolute(file).parent_path();
    if (::stat(file.c_str(), &st) != 0 || ::stat(folder.c_str(), &in) != 0)
        return;
    const std::string sudo = st.st_uid == ::geteuid() ? "" : "sudo ";
    if (st.st_gid != in.st_gid) {
        problems.push_back("the records file belongs to the group " + groupName(st.st_gid) +
                           ", not to its folder's group " + groupName(in.st_gid) + ": the accounts of " +
                           groupName(in.st_gid) + " cannot write it. Fix it with: sudo chgrp " + groupName(in.st_gid) +
                           " " + file.string());
    } else if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        problems.push_back("the records file's group " + groupName(st.st_gid) + " cannot read and write it (mode " +
                           mode + "): the other accounts of the office cannot save their work. Fix it with: " + sudo +
                           "chmod g+rw " + file.string());
    }
}

// IDs come from the table's sequence, which only goes up: a table whose highest ID given is near
// the largest the store holds soon refuses every new row.
void checkIdsLeft(db::Connection& connection, std::string_view table, std::vector<std::string>& problems)
{
    std::int64_t highest = 0;
    const auto take = [&](const std::string& sql) {
        db::Recordset top;
        top.Open(sql, connection, db::adOpenStatic, db::adLockReadOnly, {std::string(table)});
        if (!top.Eof())
            if (const auto* value = std::get_if<std::int64_t>(&top.Fields().Item("top").Value))
                highest = std::max(highest, *value);
    };
    take("SELECT max(ID) AS top FROM " + db::quoteIdentifier(table) + " WHERE ? IS NOT NULL");
    if (!fieldsOf(connection, "sqlite_sequence").empty())
        take("SELECT max(seq) AS top FROM sqlite_sequence WHERE name = ? COLLATE NOCASE");
    const std::int64_t left = std::numeric_limits<std::int64_t>::max() - highest;
    if (left < fewestIdsLeft)
        problems.push_back("the IDs of the table " + std::string(table) + " are near their end: the highest given is " +
                           std::to_string(highest) + ", so " + std::to_string(left) +
                           " more can be given, and after them every new row is refused");
}

} // namespace

CheckReport checkRecords(const fs::path& file)
{
    CheckReport report;
    checkBackups(file, report);
    if (!fs::is_regular_file(file)) {
        report.problems.insert(report.problems.begin(), "no records file at " + file.string());
        return report;
    }
    std::vector<std::string> problems;
    checkAccess(file, problems);
    try {
        db::Connection connection;
        connection.OpenFile(file);
        db::Recordset check;
        check.Open("PRAGMA integrity_check", connection, db::adOpenStatic, db::adLockReadOnly);
        std::string verdict;
        for (; !check.Eof(); check.MoveNext())
            verdict += (verdict.empty() ? "" : "; ") + db::toText(check.Fields().Item("integrity_check").Value);
        if (verdict != "ok")
            problems.push_back("the integrity check failed: " + verdict);

        std::vector<std::pair<std::string_view, std::vector<std::string_view>>> expected{
            {"users", {"Username", "Password"}}, {"student", {"ID"}}, {"Teacher", {"ID"}}};
        expected[1].second.insert(expected[1].second.end(), schema::studentFields.begin(), schema::studentFields.end());
        expected[2].second.insert(expected[2].second.end(), schema::teacherFields.begin(), schema::teacherFields.end());
        for (const auto& [table, fields] : expected) {
            const std::vector<std::string> present = fieldsOf(connection, table);
            if (present.empty()) {
                problems.push_back("the table " + std::string(table) + " is missing");
                continue;
            }
            for (std::string_view field : fields)
                if (!has(present, field))
                    problems.push_back("the table " + std::string(table) + " has no field " + std::string(field));
            report.rows.emplace_back(table, countOf(connection, table));
            if (table != "users" && has(present, "ID"))
                checkIdsLeft(connection, table, problems);
        }
        for (std::string_view bin : {schema::studentBin, schema::teacherBin})
            report.rows.emplace_back(bin, fieldsOf(connection, bin).empty() ? 0 : countOf(connection, bin));
    } catch (const db::Error& error) {
        problems.push_back(std::string("the file cannot be read: ") + error.what());
    }
    // What is wrong with the file itself comes before what is wrong with its backups.
    report.problems.insert(report.problems.begin(), problems.begin(), problems.end());
    return report;
}

RestoreReport restoreBackup(const fs::path& file, const fs::path& backup)
{
    if (!fs::is_regular_file(backup))
        throw std::runtime_error(backup.string() + ": no backup there");
    std::error_code error;
    if (fs::equivalent(backup, file, error))
        throw std::runtime_error(backup.string() + " is the records file itself: a restore puts a backup in its " +
                                 "place. Name a backup, for example one in " + backupFolder(file).string());
    if (const std::string verdict = verdictOn(backup); verdict != "ok")
        throw std::runtime_error(backup.string() + " is not a sound backup: " + verdict);
    RestoreReport report;
    removeStoppedCopies(fs::absolute(file).parent_path());
    const bool hadFile = fs::exists(file);
    if (hadFile) {
        report.notes = settleStoppedRestores(file);
        if (std::optional<fs::path> aside = restoreInPlace(file, backup)) {
            report.keptAside = *aside;
            return report;
        }
    }
    report.keptAside = replaceWhole(file, backup, hadFile);
    return report;
}

std::vector<BinEntry> binEntries(const fs::path& file)
{
    db::Connection connection;
    openExisting(connection, file);
    std::vector<BinEntry> entries;
    for (Records records : {Records::Students, Records::Teachers}) {
        const std::string_view bin = kindOf(records).binned.bin;
        if (fieldsOf(connection, bin).empty())
            continue;
        db::Recordset rows;
        rows.Open("SELECT ID, Name, Deleted_at FROM " + db::quoteIdentifier(bin) + " ORDER BY Deleted_at, rowid",
                  connection, db::adOpenStatic, db::adLockReadOnly);
        for (; !rows.Eof(); rows.MoveNext()) {
            entries.push_back({records, db::toText(rows.Fields().Item("ID").Value),
                               db::toText(rows.Fields().Item("Name").Value),
                               db::toText(rows.Fields().Item("Deleted_at").Value)});
        }
    }
    return entries;
}

BinRestore restoreFromBin(const fs::path& file, Records records, std::int64_t id)
{
    const Kind kind = kindOf(records);
    db::Connection connection;
    openExisting(connection, file);
    connection.BeginTrans();
    const std::vector<std::string> binFields = fieldsOf(connection, kind.binned.bin);
    if (binFields.empty())
        return BinRestore::NotInBin;
    db::Recordset latest;
    latest.Open("SELECT rowid AS entry FROM " + db::quoteIdentifier(kind.binned.bin) +
                    " WHERE ID = ? ORDER BY Deleted_at DESC, rowid DESC LIMIT 1",
                connection, db::adOpenStatic, db::adLockReadOnly, {id});
    if (latest.Eof())
        return BinRestore::NotInBin;
    const db::Value entry = latest.Fields().Item("entry").Value;
    db::Recordset taken;
    taken.Open("SELECT 1 FROM " + db::quoteIdentifier(kind.table) + " WHERE ID = ?", connection, db::adOpenStatic,
               db::adLockReadOnly, {id});
    if (!taken.Eof())
        return BinRestore::IdTaken;

    std::vector<std::string> shared;
    for (const std::string& field : fieldsOf(connection, kind.table))
        if (has(binFields, field))
            shared.push_back(field);
    const std::string list = quotedList(shared);
    db::Command back(connection,
                     "INSERT INTO " + db::quoteIdentifier(kind.table) + " (" + list + ") SELECT " + list + " FROM " +
                         db::quoteIdentifier(kind.binned.bin) + " WHERE rowid = ?");
    back.Parameters().Append(entry);
    back.Execute();
    db::Command out(connection, "DELETE FROM " + db::quoteIdentifier(kind.binned.bin) + " WHERE rowid = ?");
    out.Parameters().Append(entry);
    out.Execute();
    connection.CommitTrans();
    connection.Close();
    return BinRestore::Restored;
}

std::int64_t exportCsv(const fs::path& file, Records records, const fs::path& csv)
{
    const Kind kind = kindOf(records);
    db::Connection connection;
    openExisting(connection, file);
    const std::vector<std::string> fields = fieldsOf(connection, kind.table);
    if (fields.empty())
        throw db::Error("no such table: " + std::string(kind.table), SQLITE_ERROR);

    // It holds the same personal data as the records file.
    CsvWriter writer(csv, fields, file);
    const int idColumn = static_cast<int>(
        std::find_if(fields.begin(), fields.end(), [](const std::string& f) { return db::sameName(f, "ID"); }) -
        fields.begin());
    db::Statement reader(connection.handle(),
                         "SELECT " + quotedList(fields) + " FROM " + db::quoteIdentifier(kind.table) + " ORDER BY ID");
    std::int64_t rows = 0;
    std::vector<std::string> values;
    while (reader.step()) {
        values.clear();
        for (int i = 0; i < reader.columnCount(); ++i) {
            // A spreadsheet would change binary data, and import would read it back as text.
            if (sqlite3_column_type(reader.handle(), i) == SQLITE_BLOB)
                throw std::runtime_error("the " + std::string(kind.table) + " with ID " +
                                         db::toText(reader.column(idColumn)) + " has binary data in its field " +
                                         fields[static_cast<std::size_t>(i)] +
                                         ", which a CSV file cannot hold: nothing was written");
            values.push_back(db::toText(reader.column(i)));
        }
        writer.writeRow(values);
        ++rows;
    }
    writer.commit();
    return rows;
}

std::int64_t importCsv(const fs::path& file, Records records, const fs::path& csv)
{
    const Kind kind = kindOf(records);
    std::ifstream in(csv, std::ios::binary);
    if (!in)
        throw std::runtime_error(csv.string() + ": cannot be read");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    const std::vector<CsvRecord> parsed = parseCsv(text);
    if (parsed.empty())
        throw std::runtime_error(csv.string() + ": no header row");

    db::Connection connection;
    openExisting(connection, file);
    const std::vector<std::string> fields = fieldsOf(connection, kind.table);
    if (fields.empty())
        throw db::Error("no such table: " + std::string(kind.table), SQLITE_ERROR);
    const CsvRecord& header = parsed.front();
    std::optional<std::size_t> idColumn;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& name = header.fields[i];
        const auto line = "line " + std::to_string(header.line) + ": ";
        if (!has(fields, name))
            throw std::runtime_error(line + "the " + std::string(kind.table) + " table has no field \"" + name + "\"");
        if (std::count_if(header.fields.begin(), header.fields.end(),
                          [&](const std::string& other) { return db::sameName(other, name); }) > 1)
            throw std::runtime_error(line + "the field \"" + name + "\" is named twice");
        if (db::sameName(name, "ID"))
            idColumn = i;
    }

    connection.BeginTrans();
    db::Statement insert(
        connection.handle(),
        "INSERT INTO " + db::quoteIdentifier(kind.table) + " (" + quotedList(header.fields) + ") VALUES (" +
            [&] {
                std::string marks;
                for (std::size_t i = 0; i < header.fields.size(); ++i)
                    marks += i ? ", ?" : "?";
                return marks;
            }() +
            ")");
    std::int64_t added = 0;
    for (auto record = parsed.begin() + 1; record != parsed.end(); ++record) {
        const std::string line = "line " + std::to_string(record->line) + ": ";
        if (record->fields.size() != header.fields.size())
            throw std::runtime_error(line + std::to_string(record->fields.size()) + " fields where the header has " +
                                     std::to_string(header.fields.size()));
        std::vector<db::Value> values;
        for (std::size_t i = 0; i < record->fields.size(); ++i) {
            std::string value = record->fields[i];
            const std::string field = "the field \"" + header.fields[i] + "\"";
            if (value.find('\0') != std::string::npos)
                throw std::runtime_error(line + field + " holds a NUL character, which no screen can show");
            if (!QUtf8StringView(value).isValidUtf8())
                throw std::runtime_error(line + field + " is not UTF-8 text");
            if (i == idColumn) {
                if (value.empty()) {
                    values.emplace_back();
                    continue;
                }
                std::int64_t id = 0;
                const char* const end = value.data() + value.size();
                const auto [stop, error] = std::from_chars(value.data(), end, id);
                if (value.front() == '+' || stop != end || error == std::errc::invalid_argument)
                    throw std::runtime_error(line + "the ID \"" + value + "\" is not a whole number");
                if (error != std::errc() || id < 1 || id > largestImportedId)
                    throw std::runtime_error(line + "the ID " + value +
                                             " is not one the program can take: an ID is a whole number from 1 to " +
                                             std::to_string(largestImportedId) +
                                             " (the largest a spreadsheet keeps exactly, far enough from the store's "
                                             "end that new IDs can follow it)");
                values.emplace_back(id);
                continue;
            }
            takeOffGuard(value);
            values.emplace_back(std::move(value));
        }
        try {
            insert.reset();
            insert.bindAll(values);
            insert.run();
        } catch (const db::Error& error) {
            if ((error.code() & 0xff) == SQLITE_CONSTRAINT && idColumn)
                throw std::runtime_error(line + "a row with the ID " + record->fields[*idColumn] +
                                         " is in the table already");
            throw std::runtime_error(line + error.what());
        }
        ++added;
    }
    connection.CommitTrans();
    connection.Close();
    return added;
}

} // namespace store
