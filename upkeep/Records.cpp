/*
 * Opens the records a tool command works on, either a file that must already exist or the server,
 * and after rows were written with their own IDs, moves only the server's sequences ahead.
 */
#include "upkeep/Records.h"

#include "db/Connection.h"
#include "upkeep/Server.h"

#include <stdexcept>

namespace upkeep {

void openExisting(db::Connection& connection, const std::filesystem::path& file)
{
    if (file.empty()) {
        openServer(connection);
        return;
    }
    // A missing or non-regular file is refused before OpenFile, so OpenFile is never asked to
    // create one.
    if (!std::filesystem::is_regular_file(file))
        throw std::runtime_error(file.string() + ": no records file there");
    connection.OpenFile(file);
}

void keepIdsAhead(db::Connection& connection)
{
    if (connection.onServer())
        settleIdSequences(connection);
}

} // namespace upkeep
