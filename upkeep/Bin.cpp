/*
 * Lists and restores rows in the student and teacher deletion bins of a records file. binEntries
 * opens the file, skips a bin that has no fields, and reads each remaining bin's rows as text,
 * oldest deletion first. restoreFromBin works inside one transaction. It finds the newest bin row
 * with the ID and refuses when the live table already holds that ID. It then copies the fields
 * both tables share, records a "restore" change when the file keeps history, deletes that bin row
 * and calls keepIdsAhead before committing.
 */
#include "upkeep/Bin.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/Names.h"
#include "db/Recordset.h"
#include "store/History.h"

#include <algorithm>
#include <stdexcept>

namespace fs = std::filesystem;

namespace upkeep {

namespace {

namespace schema = store::schema;

} // namespace

std::vector<BinEntry> binEntries(const fs::path& file)
{
    db::Connection connection;
    openExisting(connection, file);
    std::vector<BinEntry> entries;
    for (Records records : {Records::Students, Records::Teachers}) {
        const std::string_view bin = tableOf(records).bin;
        // A bin for which fields() reports nothing is skipped rather than queried, so a file
        // without bins lists no entries instead of failing.
        if (connection.fields(bin).empty())
            continue;
        db::Recordset rows;
        // rowid breaks ties between rows deleted at the same moment, so the order is the same on
        // every call.
        rows.Open("SELECT ID, Name, " + std::string(schema::deletedAt) + " FROM " + db::quoteIdentifier(bin) +
                      " ORDER BY " + std::string(schema::deletedAt) + ", rowid",
                  connection, db::adOpenStatic, db::adLockReadOnly);
        for (; !rows.Eof(); rows.MoveNext()) {
            entries.push_back({records, db::toText(rows.Fields().Item("ID").Value),
                               db::toText(rows.Fields().Item("Name").Value),
                               db::toText(rows.Fields().Item(schema::deletedAt).Value)});
        }
    }
    return entries;
}

BinRestore restoreFromBin(const fs::path& file, Records records, std::int64_t id)
{
    const store::BinnedTable table = tableOf(records);
    db::Connection connection;
    openExisting(connection, file);
    // Every way out, a row put back or nothing to put back, ends the transaction.
    db::Transaction transaction(connection);
    const std::vector<std::string> binFields = connection.fields(table.bin);
    if (binFields.empty())
        return BinRestore::NotInBin;
    db::Recordset latest;
    // The bin may hold several rows with one ID; the newest deletion wins, and among equal times
    // the row inserted last.
    latest.Open("SELECT rowid AS entry FROM " + db::quoteIdentifier(table.bin) + " WHERE ID = ? ORDER BY " +
                    std::string(schema::deletedAt) + " DESC, rowid DESC LIMIT 1",
                connection, db::adOpenStatic, db::adLockReadOnly, {id});
    if (latest.Eof())
        return BinRestore::NotInBin;
    // The bin row's rowid, not the ID, picks the row to copy and then delete, so both steps touch
    // that one row even when others share its ID.
    const db::Value entry = latest.Fields().Item("entry").Value;
    db::Recordset taken;
    taken.Open("SELECT 1 FROM " + db::quoteIdentifier(table.table) + " WHERE ID = ?", connection, db::adOpenStatic,
               db::adLockReadOnly, {id});
    // The row goes back with its own ID, so an ID now used by a live row blocks the restore and
    // nothing is written.
    if (!taken.Eof())
        return BinRestore::IdTaken;

    std::string list;
    // Only fields present in both tables are listed, in the live table's order, so the INSERT and
    // SELECT line up column for column; live fields the bin lacks are left to their defaults.
    for (const std::string& field : connection.fields(table.table))
        if (db::hasName(binFields, field))
            list += (list.empty() ? "" : ", ") + db::quoteIdentifier(field);
    db::Command back(connection,
                     "INSERT INTO " + db::quoteIdentifier(table.table) + " (" + list + ") SELECT " + list + " FROM " +
                         db::quoteIdentifier(table.bin) + " WHERE rowid = ?");
    back.Parameters().Append(entry);
    back.Execute();
    // The row is read back after the insert, so the history holds it as it now stands in the live
    // table.
    if (store::keepsHistory(connection))
        store::writeChange(connection,
                           {.action = "restore",
                            .table = table.table,
                            .rowId = id,
                            .newValue = store::encodeRow(*store::readRow(connection, table.table, id))},
                           store::utcNow());
    db::Command out(connection, "DELETE FROM " + db::quoteIdentifier(table.bin) + " WHERE rowid = ?");
    out.Parameters().Append(entry);
    out.Execute();
    keepIdsAhead(connection);
    transaction.commit();
    connection.Close();
    return BinRestore::Restored;
}

} // namespace upkeep
