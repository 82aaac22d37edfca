#include "store/Rows.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Recordset.h"
#include "db/Statement.h"
#include "store/ConnectionStrings.h"
#include "store/History.h"
#include "store/Schema.h"

#include <algorithm>
#include <iterator>

namespace store {

std::optional<std::int64_t> addRow(std::string_view table, std::span<const std::string_view> fields,
                                   std::span<const std::string* const> values,
                                   const std::function<bool(db::Connection&)>& mayAdd, std::string_view action)
{
    if (fields.size() != values.size())
        throw db::Error(db::ErrorKind::Misuse, "a value is needed for each field");
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    connection.BeginTrans();
    if (!mayAdd(connection)) {
        connection.RollbackTrans();
        connection.Close();
        return std::nullopt;
    }
    db::Recordset rows;
    rows.Open(db::TableRows{std::string(table), {}}, connection, db::adOpenKeyset, db::adLockOptimistic);
    rows.AddNew();
    for (std::size_t i = 0; i < fields.size(); ++i)
        rows.Fields().Item(fields[i]).Value = *values[i];
    rows.Update();
    const std::optional<std::int64_t> id = rows.rowid();
    rows.Close();
    if (id && keepsHistory(connection)) {
        const std::optional<Row> added = readRow(connection, table, *id);
        writeChange(connection,
                    {.action = action,
                     .table = recordedTable(table).value_or(table),
                     .rowId = id,
                     .newValue = encodeRow(*added)},
                    utcNow());
    }
    connection.CommitTrans();
    connection.Close();
    return id;
}

db::Value nameToMatch(const std::string& name)
{
    if (name.find_first_not_of(' ') == std::string::npos)
        return std::monostate{};
    return name;
}

db::Value numberToMatch(const std::string& number)
{
    std::string digits;
    std::copy_if(number.begin(), number.end(), std::back_inserter(digits), [](char c) { return c >= '0' && c <= '9'; });
    if (digits.size() < 5 || digits.find_first_not_of(digits.front()) == std::string::npos)
        return std::monostate{};
    return number;
}

namespace {

// The records on a server: the bin is the setup's, and the row is deleted first and binned as the
// delete returned it. Two PCs deleting one row at once then bin it once: only one of the deletes
// finds it, where reading it first, as the file does, would let both read it before either deleted.
std::int64_t binFromServer(db::Connection& connection, const BinnedTable& table, std::int64_t id, std::string_view at)
{
    const std::vector<std::string> binFields = connection.fields(table.bin);
    // Nothing is made on first use on a server, where two PCs could race to make it.
    if (binFields.empty())
        throw db::Error(db::ErrorKind::MissingTable, "no such table: " + std::string(table.bin));
    db::Statement deletion(connection, "DELETE FROM " + db::quoteIdentifier(table.table) + " WHERE ID = ? RETURNING *");
    deletion.bind(1, id);
    std::vector<std::vector<db::Value>> rows;
    while (deletion.step()) {
        rows.emplace_back();
        for (int i = 0; i < deletion.columnCount(); ++i)
            rows.back().push_back(deletion.column(i));
    }
    if (rows.empty())
        return 0;
    std::string names;
    std::string marks;
    for (int i = 0; i < deletion.columnCount(); ++i) {
        const std::string field = deletion.columnName(i);
        if (!db::hasName(binFields, field))
            throw db::Error(db::ErrorKind::MissingField,
                            "table " + std::string(table.bin) + " has no column named " + field);
        names += db::quoteIdentifier(field) + ", ";
        marks += "?, ";
    }
    db::Statement keep(connection,
                       "INSERT INTO " + db::quoteIdentifier(table.bin) + " (" + names +
                           db::quoteIdentifier(schema::deletedAt) + ") VALUES (" + marks + "?)");
    for (std::vector<db::Value>& row : rows) {
        row.emplace_back(std::string(at));
        keep.reset();
        keep.bindAll(row);
        keep.run();
    }
    return static_cast<std::int64_t>(rows.size());
}

} // namespace

std::int64_t binRow(db::Connection& connection, const BinnedTable& table, std::int64_t id, std::string_view at)
{
    if (connection.onServer())
        return binFromServer(connection, table, id, at);

    // A file made before there were bins gets its bin at its first deletion, so that no deletion
    // is ever refused for want of one. The write lock is the transaction's from its start, so no
    // other copy of the program deletes the row between the copy and the deletion; copied by the
    // file itself, a value another tool wrote as binary data stays so.
    db::Command(connection, std::string(table.createBin)).Execute();

    // The whole row, whatever fields the table has: one the bin lacks is added to the bin.
    const std::vector<std::string> fields = connection.fields(table.table);
    const std::vector<std::string> binFields = connection.fields(table.bin);
    std::string names;
    for (const std::string& field : fields) {
        const bool binHasIt = db::hasName(binFields, field);
        if (!binHasIt)
            db::Command(connection,
                        "ALTER TABLE " + db::quoteIdentifier(table.bin) + " ADD COLUMN " + db::quoteIdentifier(field))
                .Execute();
        names += db::quoteIdentifier(field) + ", ";
    }
    // A table that is not there fails here with the file's own "no such table". The time is the
    // program's, bound as a value, as the history's is.
    db::Command keep(connection,
                     "INSERT INTO " + db::quoteIdentifier(table.bin) + " (" + names +
                         db::quoteIdentifier(schema::deletedAt) + ") SELECT " + names + "? FROM " +
                         db::quoteIdentifier(table.table) + " WHERE ID = ?");
    keep.Parameters().Append(std::string(at));
    keep.Parameters().Append(id);
    keep.Execute();

    db::Command deletion(connection, "DELETE FROM " + db::quoteIdentifier(table.table) + " WHERE ID = ?");
    deletion.Parameters().Append(id);
    return deletion.Execute();
}

std::int64_t deleteById(const BinnedTable& table, std::int64_t id)
{
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    // The row goes to the bin and the history in the same transaction as it leaves its table: a
    // crash leaves it in one of them, never in neither.
    db::Transaction transaction(connection);
    const std::string at = utcNow();
    const bool history = keepsHistory(connection);
    const std::int64_t deleted = [&] {
        if (!history)
            return binRow(connection, table, id, at);
        // Read before it goes; a table that is not there fails in binRow, as it always has.
        std::optional<Row> row;
        try {
            row = readRow(connection, table.table, id);
        } catch (const db::Error& error) {
            if (error.kind() != db::ErrorKind::MissingTable)
                throw;
        }
        const std::int64_t gone = binRow(connection, table, id, at);
        if (gone > 0 && row)
            writeChange(connection,
                        {.action = "delete",
                         .table = recordedTable(table.table).value_or(table.table),
                         .rowId = id,
                         .oldValue = encodeRow(*row)},
                        at);
        return gone;
    }();
    transaction.commit();
    connection.Close();
    return deleted;
}

} // namespace store
