#include "store/Rows.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Recordset.h"
#include "store/ConnectionStrings.h"

#include <sqlite3.h>

namespace store {

void addRow(std::string_view table, std::span<const std::string_view> fields,
            std::span<const std::string* const> values)
{
    if (fields.size() != values.size())
        throw db::Error("a value is needed for each field", SQLITE_MISUSE);
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    db::Recordset rows;
    rows.Open(db::TableRows{std::string(table), {}}, connection, db::adOpenKeyset, db::adLockOptimistic);
    rows.AddNew();
    for (std::size_t i = 0; i < fields.size(); ++i)
        rows.Fields().Item(fields[i]).Value = *values[i];
    rows.Update();
    rows.Close();
    connection.Close();
}

std::int64_t deleteById(std::string_view table, std::int64_t id)
{
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    db::Command deletion;
    deletion.ActiveConnection = &connection;
    deletion.CommandText = "DELETE FROM " + db::quoteIdentifier(table) + " WHERE ID = ?";
    deletion.Parameters().Append(id);
    const std::int64_t deleted = deletion.Execute();
    connection.Close();
    return deleted;
}

} // namespace store
