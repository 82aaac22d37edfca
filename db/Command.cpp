/*
 * Runs the command's text once on its connection, binding parameters in append order, and returns
 * the driver's count of changed rows.
 */
#include "db/Command.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"

namespace db {

std::int64_t Command::Execute()
{
    if (!ActiveConnection)
        throw Error(ErrorKind::Misuse, "the command has no connection");
    Statement statement(*ActiveConnection, CommandText);
    statement.bindAll(parameters_.values());
    statement.run();
    return ActiveConnection->driver().changes();
}

} // namespace db
