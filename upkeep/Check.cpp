/*
 * Builds the administrator's report on a records file as a list of problems in words, most ending
 * with the command that fixes them. checkRecords first gathers backup problems: dated backups,
 * copies that stopped runs left, and leftover second names of the file. If the file exists, it
 * then checks the group's access, opens the file for the integrity check and runs checkTables. The
 * file's own problems are put ahead of the backup ones. checkDatedBackups takes the ending, so one
 * routine serves the file's backups and a server's archives, with wording to match.
 */
#include "upkeep/Check.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Recordset.h"
#include "store/History.h"
#include "store/Schema.h"
#include "sys/Accounts.h"
#include "upkeep/Backup.h"
#include "upkeep/Leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace fs = std::filesystem;

namespace upkeep {

namespace {

namespace schema = store::schema;

std::int64_t countOf(db::Connection& connection, std::string_view table)
{
    db::Recordset count;
    count.Open("SELECT count(*) AS n FROM " + db::quoteIdentifier(table), connection, db::adOpenStatic,
               db::adLockReadOnly);
    // count(*) comes back as a whole number, taken out with std::get.
    return std::get<std::int64_t>(count.Fields().Item("n").Value);
}

std::string dayText(std::chrono::year_month_day day)
{
    char text[16];
    // Zero-padded fields, so the text always has four year digits and two for month and day; 16
    // bytes hold that with room to spare.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

} // namespace

void checkDatedBackups(const fs::path& folder, std::string_view ending, std::vector<std::string>& problems,
                       std::optional<fs::path>& lastBackup)
{
    using namespace std::chrono;
    // Taken through today(), so a clock put in place by setToday governs which backups count as in
    // the past or the future.
    const year_month_day now = today();
    const auto backups = datedBackups(folder, ending);
    // The search runs from the newest backward and passes over any backup dated after today. Such
    // a backup then neither counts as the newest nor hides the real newest one's age. With today
    // as day 10 and backups dated day 5 and day 12, the newest is day 5: five days old, so
    // reported, while day 12 is reported by the loop below.
    const auto newest = std::find_if(backups.rbegin(), backups.rend(),
                                     [&](const auto& backup) { return sys_days(backup.first) <= sys_days(now); });
    const std::string makesOne = ending == fileBackupEnding ? "the program makes one at the first log-in of each day"
                                                            : "the office's daily timer runs kestran-admin backup";
    if (newest == backups.rend()) {
        problems.push_back("there is no backup in " + folder.string() + ": " + makesOne +
                           ", and kestran-admin backup makes one now");
    } else {
        lastBackup = newest->second;
        // A backup from today, yesterday or the day before passes; one three days old is reported.
        if (const days age = sys_days(now) - sys_days(newest->first); age > days(2))
            problems.push_back("the newest backup, " + newest->second.string() + ", is " + std::to_string(age.count()) +
                               " days old: none has been made since " + dayText(newest->first) + " (" + makesOne +
                               (ending == fileBackupEnding ? ", and tells why it could not" : "") +
                               "; kestran-admin backup makes one now)");
    }
    // Each backup dated after today is reported on its own, with a mv that renames it, because
    // while it keeps its dated name that day gets no backup.
    for (const auto& [day, path] : backups)
        if (sys_days(day) > sys_days(now))
            problems.push_back("the backup " + path.string() + " is dated " + dayText(day) + ", after today (" +
                               dayText(now) +
                               "): it was made while this machine's clock was set ahead, and holds the records "
                               "as they were then. While it has that name, no backup is made on that day. Give "
                               "it another name: mv " +
                               path.string() + " " + path.string() + ".made-early");
}

namespace {

// The backups: one there, the newest made within two days, none dated after today, and nothing
// left by a backup or restore that was stopped.
void checkBackups(const fs::path& file, CheckReport& report)
{
    const fs::path folder = backupFolder(file);
    checkDatedBackups(folder, fileBackupEnding, report.problems, report.lastBackup);
    // Stopped runs leave files both beside the records file and in the backup folder, so both are
    // searched and their findings reported together.
    std::vector<StoppedCopy> stopped = stoppedCopies(fs::absolute(file).parent_path());
    const std::vector<StoppedCopy> inBackups = stoppedCopies(folder);
    stopped.insert(stopped.end(), inBackups.begin(), inBackups.end());
    for (const fs::path& name : secondNames(file))
        report.problems.push_back(name.string() +
                                  " is another name of the records file itself, left by a restore that was stopped "
                                  "before it replaced the file: the next restore removes it");
    // A kept-aside copy is the old records file and is not simply removed; other leftovers go at
    // the next run, where a backup's are cleared only by a backup and a restore's by either.
    for (const StoppedCopy& copy : stopped)
        report.problems.push_back(
            copy.path.string() + " was left by " + copy.leftBy + " that was stopped before it ended" +
            (copy.keptAside ? ": it is the records file as it was before that restore; the next restore removes it "
                              "if that restore changed nothing, and otherwise keeps it under its finished name"
                            : ": the next " + std::string(copy.leftBy == "a backup" ? "backup" : "backup or restore") +
                     " removes it"));
}

// Every account of the records folder's group (the office's) reads and writes the records file.
void checkAccess(const fs::path& file, std::vector<std::string>& problems)
{
    struct stat st {
    }, in{};
    const fs::path folder = fs::absolute(file).parent_path();
    // When either the file or its folder cannot be examined, no access problem is reported; a
    // missing file is reported by checkRecords.
    if (::stat(file.c_str(), &st) != 0 || ::stat(folder.c_str(), &in) != 0)
        return;
    // chmod needs the owner, so sudo is suggested only when the running account does not own the
    // file; chgrp always gets sudo.
    const std::string sudo = st.st_uid == ::geteuid() ? "" : "sudo ";
    // Group first, mode only when the groups agree, so at most one access problem is reported.
    if (st.st_gid != in.st_gid) {
        problems.push_back("the records file belongs to the group " + sys::groupName(st.st_gid) +
                           ", not to its folder's group " + sys::groupName(in.st_gid) + ": the accounts of " +
                           sys::groupName(in.st_gid) + " cannot write it. Fix it with: sudo chgrp " +
                           sys::groupName(in.st_gid) + " " + file.string());
    } else if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) {
        char mode[8];
        // The mode is shown as four octal digits, special bits included; 0644, say, lacks group
        // write and is reported.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        problems.push_back("the records file's group " + sys::groupName(st.st_gid) +
                           " cannot read and write it (mode " + mode +
                           "): the other accounts of the office cannot save their work. Fix it with: " + sudo +
                           "chmod g+rw " + file.string());
    }
}

// IDs come from the table's sequence, which only goes up: a table whose highest ID given is near
// the largest the store holds soon refuses every new row.
void checkIdsLeft(db::Connection& connection, std::string_view table, std::vector<std::string>& problems)
{
    std::int64_t highest = 0;
    // Each query's result raises highest only when it is a whole number, so the NULL of max() over
    // an empty table leaves it unchanged.
    const auto take = [&](const std::string& sql, const std::vector<db::Value>& parameters) {
        db::Recordset top;
        top.Open(sql, connection, db::adOpenStatic, db::adLockReadOnly, parameters);
        if (!top.Eof())
            if (const auto* value = std::get_if<std::int64_t>(&top.Fields().Item("top").Value))
                highest = std::max(highest, *value);
    };
    take("SELECT max(ID) AS top FROM " + db::quoteIdentifier(table), {});
    // The sequence can run ahead of max(ID) once the top rows are deleted, so both are read. The
    // sequence table exists only in files that have an AUTOINCREMENT table, and table names match
    // regardless of case, hence NOCASE.
    if (!connection.fields("sqlite_sequence").empty())
        take("SELECT max(seq) AS top FROM sqlite_sequence WHERE name = ? COLLATE NOCASE", {std::string(table)});
    // highest starts at 0 and only grows, so the subtraction cannot overflow. With highest at the
    // largest value less 500,000,000, left is 500,000,000, under fewestIdsLeft, so it is reported.
    const std::int64_t left = std::numeric_limits<std::int64_t>::max() - highest;
    if (left < fewestIdsLeft)
        problems.push_back("the IDs of the table " + std::string(table) + " are near their end: the highest given is " +
                           std::to_string(highest) + ", so " + std::to_string(left) +
                           " more can be given, and after them every new row is refused");
}

} // namespace

void checkTables(db::Connection& connection, std::vector<std::string>& problems,
                 std::vector<std::pair<std::string, std::int64_t>>& rows)
{
    // The users table needs its log-in fields; the student and teacher tables need ID plus every
    // field the program uses, appended below.
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> expected{
        {schema::usersTable, {"Username", "Password"}},
        {schema::studentTable, {schema::idField}},
        {schema::teacherTable, {schema::idField}}};
    expected[1].second.insert(expected[1].second.end(), schema::studentFields.begin(), schema::studentFields.end());
    expected[2].second.insert(expected[2].second.end(), schema::teacherFields.begin(), schema::teacherFields.end());
    for (const auto& [table, fields] : expected) {
        const std::vector<std::string> present = connection.fields(table);
        // A missing table is one problem; its fields are not listed one by one, and it gets no row
        // count.
        if (present.empty()) {
            problems.push_back("the table " + std::string(table) + " is missing");
            continue;
        }
        for (std::string_view field : fields)
            if (!db::hasName(present, field))
                problems.push_back("the table " + std::string(table) + " has no field " + std::string(field));
        // Rows are counted even when fields are missing, so the report still shows how much the
        // table holds.
        rows.emplace_back(table, countOf(connection, table));
        if (table != schema::usersTable && db::hasName(present, schema::idField))
            checkIdsLeft(connection, table, problems);
    }
    // Bins are optional: one that is absent counts 0 rows and is not a problem.
    for (std::string_view bin : {schema::studentBin, schema::teacherBin})
        rows.emplace_back(bin, connection.fields(bin).empty() ? 0 : countOf(connection, bin));
    // A file made before there was a history keeps working, but what is changed in it now
    // leaves no trace and cannot be undone.
    if (connection.fields(schema::historyTable).empty())
        problems.push_back("the records file keeps no history of changes (it was made before there was one): "
                           "changes are made but not recorded, and cannot be undone. kestran-admin setup adds it");
    else
        rows.emplace_back(schema::historyTable, countOf(connection, schema::historyTable));
}

CheckReport checkRecords(const fs::path& file)
{
    CheckReport report;
    // Backups are checked before the file's existence, so a missing records file still gets its
    // backup report.
    checkBackups(file, report);
    if (!fs::is_regular_file(file)) {
        report.problems.insert(report.problems.begin(), "no records file at " + file.string());
        return report;
    }
    std::vector<std::string> problems;
    checkAccess(file, problems);
    // A db::Error while opening or checking becomes one problem; rows counted before it stay in
    // the report.
    try {
        db::Connection connection;
        connection.OpenFile(file);
        if (const std::string verdict = connection.integrityCheck(); verdict != "ok")
            problems.push_back("the integrity check failed: " + verdict);

        checkTables(connection, problems, report.rows);
    } catch (const db::Error& error) {
        problems.push_back(std::string("the file cannot be read: ") + error.what());
    }
    // What is wrong with the file itself comes before what is wrong with its backups.
    report.problems.insert(report.problems.begin(), problems.begin(), problems.end());
    return report;
}

} // namespace upkeep
