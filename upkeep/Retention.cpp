/*
 * Removes old history entries and bin rows, and erases one student or teacher from the records,
 * then lists the backups that still hold that person. Both entry points open the existing records
 * through openExisting, make their removals inside one db::Transaction and close the connection.
 * removeWhere and holds treat a table for which the connection reports no fields as empty, so
 * records lacking a bin or the history give zero instead of failing. After the erasure,
 * erasePerson looks through the backup copies, each opened read-only, and reports those that still
 * hold the person.
 */
#include "upkeep/Retention.h"

#include "db/Connection.h"
#include "db/Content.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Statement.h"
#include "store/History.h"
#include "upkeep/Backup.h"
#include "upkeep/Server.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace upkeep {

namespace {

namespace schema = store::schema;

// The condition is pasted into the SQL text while the values are bound as parameters in order. The
// count returned is the driver's count of changed rows for this DELETE.
std::int64_t removeWhere(db::Connection& connection, std::string_view table, const std::string& condition,
                         const std::vector<db::Value>& values)
{
    if (connection.fields(table).empty())
        return 0;
    db::Statement removal(connection, "DELETE FROM " + db::quoteIdentifier(table) + " WHERE " + condition);
    removal.bindAll(values);
    removal.run();
    return connection.driver().changes();
}

// Answers true as soon as one row matches: the first step of the probe either yields a row or
// ends.
bool holds(db::Connection& connection, std::string_view table, const std::string& condition,
           const std::vector<db::Value>& values)
{
    if (connection.fields(table).empty())
        return false;
    db::Statement probe(connection, "SELECT 1 FROM " + db::quoteIdentifier(table) + " WHERE " + condition);
    probe.bindAll(values);
    return probe.step();
}

// Whether a copy of the records holds the person anywhere: the row, a bin row, a change.
bool holdsPerson(const fs::path& copy, const store::BinnedTable& table, std::int64_t id)
{
    // The copy is opened read-only, so searching a backup never writes to it.
    db::Connection connection;
    connection.OpenFile(copy, {db::Access::ReadOnly});
    // Erase entries are left out because erasePerson writes one naming this table and ID. A backup
    // taken after an erasure would otherwise always count as still holding the person.
    return holds(connection, table.table, "ID = ?", {id}) || holds(connection, table.bin, "ID = ?", {id}) ||
        holds(connection, schema::historyTable, "Table_name = ? AND Row_id = ? AND Action <> 'erase'",
              {std::string(table.table), id});
}

} // namespace

PurgeReport purgeBefore(const fs::path& file, const std::string& day)
{
    db::Connection connection;
    openExisting(connection, file);
    db::Transaction transaction(connection);
    // Times are kept as "YYYY-MM-DD HH:MM:SS", which sort as text in time order.
    const std::string before = day + " 00:00:00";
    PurgeReport report;
    report.changes = removeWhere(connection, schema::historyTable, "At < ?", {before});
    // Only the students' and teachers' bins are purged, each against its deletion time.
    for (Records records : {Records::Students, Records::Teachers})
        report.binRows +=
            removeWhere(connection, tableOf(records).bin, std::string(schema::deletedAt) + " < ?", {before});
    // The history and both bins are committed together.
    transaction.commit();
    connection.Close();
    return report;
}

EraseReport erasePerson(const fs::path& file, Records records, std::int64_t id)
{
    const store::BinnedTable table = tableOf(records);
    EraseReport report;
    {
        db::Connection connection;
        openExisting(connection, file);
        db::Transaction transaction(connection);
        report.rows = removeWhere(connection, table.table, "ID = ?", {id});
        report.binRows = removeWhere(connection, table.bin, "ID = ?", {id});
        report.changes = removeWhere(connection, schema::historyTable, "Table_name = ? AND Row_id = ?",
                                     {std::string(table.table), id});
        // With 0 rows, 0 bin rows and 0 changes, the transaction is left uncommitted, so no erase
        // entry is written for a person who was never there.
        if (report.rows + report.binRows + report.changes > 0) {
            // This runs after the history delete above, so the new erase entry is not removed with
            // the person's own changes.
            store::recordChange(connection, {.action = "erase", .table = table.table, .rowId = id}, store::utcNow());
            transaction.commit();
        }
        connection.Close();
    }
    // One error code serves both folder listings. A folder that cannot be listed simply yields no
    // entries, and nothing is thrown.
    std::error_code error;
    // A server's archives are not searched row by row: each of them is said to hold the person.
    if (file.empty())
        for (const auto& entry : fs::directory_iterator(serverBackupFolder(), error))
            if (entry.is_regular_file() && entry.path().filename().string().ends_with(serverBackupEnding) &&
                !entry.path().filename().string().starts_with('.'))
                report.backupsHolding.push_back(entry.path());
    // With an empty file path the path iterated is empty, the listing fails into the error code,
    // and only the server archives found above are reported.
    for (const auto& entry : fs::directory_iterator(file.empty() ? fs::path() : backupFolder(file), error)) {
        // Files that do not hold a database are skipped, not counted.
        if (!db::holdsDatabase(entry.path()))
            continue;
        try {
            if (holdsPerson(entry.path(), table, id))
                report.backupsHolding.push_back(entry.path());
        } catch (const db::Error&) {
            // A copy that cannot be read is said to hold the person: nobody can tell it does not.
            report.backupsHolding.push_back(entry.path());
        }
    }
    // Sorting gives the same order whatever order the folders were listed in.
    std::sort(report.backupsHolding.begin(), report.backupsHolding.end());
    return report;
}

} // namespace upkeep
