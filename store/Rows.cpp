#include "store/Rows.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Recordset.h"
#include "store/ConnectionStrings.h"
#include "store/Schema.h"

#include <algorithm>
#include <iterator>

namespace store {

std::optional<std::int64_t> addRow(std::string_view table, std::span<const std::string_view> fields,
                                   std::span<const std::string* const> values,
                                   const std::function<bool(db::Connection&)>& mayAdd)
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

std::int64_t deleteById(const BinnedTable& table, std::int64_t id)
{
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    // The row goes to the bin in the same transaction as it leaves its table: a crash leaves it
    // in one of the two, never in neither.
    db::Transaction transaction(connection);
    // A file made before there were bins gets its bin at its first deletion, so that no deletion
    // is ever refused for want of one.
    db::Command(connection, std::string(table.createBin)).Execute();

    // The whole row, whatever fields the table has: one the bin lacks is added to the bin.
    const std::vector<std::string> fields = connection.fields(table.table);
    const std::vector<std::string> binFields = connection.fields(table.bin);
    std::string names;
    for (const std::string& field : fields) {
        const bool binHasIt = std::any_of(binFields.begin(), binFields.end(),
                                          [&](const std::string& name) { return db::sameName(name, field); });
        if (!binHasIt)
            db::Command(connection,
                        "ALTER TABLE " + db::quoteIdentifier(table.bin) + " ADD COLUMN " + db::quoteIdentifier(field))
                .Execute();
        names += db::quoteIdentifier(field) + ", ";
    }
    // A table that is not there fails here with the file's own "no such table".
    db::Command keep(connection,
                     "INSERT INTO " + db::quoteIdentifier(table.bin) + " (" + names +
                         db::quoteIdentifier(schema::deletedAt) + ") SELECT " + names + "datetime('now') FROM " +
                         db::quoteIdentifier(table.table) + " WHERE ID = ?");
    keep.Parameters().Append(id);
    keep.Execute();

    db::Command deletion(connection, "DELETE FROM " + db::quoteIdentifier(table.table) + " WHERE ID = ?");
    deletion.Parameters().Append(id);
    const std::int64_t deleted = deletion.Execute();
    transaction.commit();
    connection.Close();
    return deleted;
}

} // namespace store
