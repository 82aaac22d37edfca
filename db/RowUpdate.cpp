/*
 * Builds a single UPDATE that sets each changed field, then guards it with the key and each
 * field's original value, and returns the driver's count of changed rows.
 */
#include "db/RowUpdate.h"

#include "db/Connection.h"
#include "db/Names.h"
#include "db/Statement.h"

namespace db {

std::int64_t updateUnchanged(Connection& connection, std::string_view table, std::string_view keyField,
                             const Value& key, const std::vector<FieldChange>& changes)
{
    // No changes means no statement runs.
    if (changes.empty())
        return 0;
    std::string sets;
    std::string checks;
    std::vector<Value> values;
    // Values follow marker order: new values, then key, then originals. Example: A and B give SET
    // "A" = ?, "B" = ? WHERE "id" = ? AND "A" IS NOT DISTINCT FROM ? AND "B" IS NOT DISTINCT FROM
    // ?, bound as A', B', key, A, B.
    values.reserve(changes.size() * 2 + 1);
    for (const FieldChange& change : changes) {
        const std::string name = quoteIdentifier(change.name);
        sets += (sets.empty() ? "" : ", ") + name + " = ?";
        // NULL matches NULL; the one form both providers take.
        checks += " AND " + name + " IS NOT DISTINCT FROM ?";
        values.push_back(change.value);
    }
    values.push_back(key);
    for (const FieldChange& change : changes)
        values.push_back(change.original);

    Statement update(connection,
                     "UPDATE " + quoteIdentifier(table) + " SET " + sets + " WHERE " + quoteIdentifier(keyField) +
                         " = ?" + checks);
    update.bindAll(values);
    update.run();
    return connection.driver().changes();
}

} // namespace db
