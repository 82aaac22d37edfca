// Where the settings keep the records, and the server's tables: what the upkeep on a server asks
// of the database layer.
#include "upkeep/Server.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Settings.h"

namespace fs = std::filesystem;

namespace upkeep {

std::optional<std::string> recordsServer()
{
    return std::nullopt;
}

fs::path serverBackupFolder()
{
    return "/var/lib/kestran/backups";
}

void openServer(db::Connection& connection)
{
    (void)connection;
    throw db::Error(db::ErrorKind::Misuse, "no server");
}

void settleIdSequences(db::Connection& connection)
{
    (void)connection;
}

std::string serverTrouble(const std::exception& error)
{
    const std::string plain = plainWordsFor(error.what());
    return plain.empty() ? error.what() : plain + ": " + error.what();
}

std::vector<std::string> missingServerTables(db::Connection& connection)
{
    (void)connection;
    return {};
}

void createServerTables(db::Connection& connection)
{
    (void)connection;
}

} // namespace upkeep
