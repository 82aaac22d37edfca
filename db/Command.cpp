#include "db/Command.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"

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
    return sqlite3_changes64(db);
}

} // namespace db
