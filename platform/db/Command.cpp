/*
 * Runs the command's SQL once on its connection with its parameters bound, returning how many rows
 * changed; without a connection it throws a misuse error.
 */
#include "platform/db/Command.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"

#include <sqlite3.h>

namespace db {

std::int64_t Command::Execute()
{
    if (!ActiveConnection)
        throw Error("the command has no connection", SQLITE_MISUSE);
    sqlite3* db = ActiveConnection->handle();
    Statement statement(db, CommandText);
    statement.bindAll(parameters_.values());
    statement.run();
    // Read from the same handle straight after the run, before any later statement on it can
    // replace the count.
    return sqlite3_changes64(db);
}

} // namespace db
