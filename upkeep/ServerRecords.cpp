// Where the settings keep the records, and the server's tables: what the upkeep on a server asks
// of the database layer.
#include "upkeep/Server.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Settings.h"
#include "store/History.h"
#include "store/Schema.h"
#include "store/ServerSchema.h"

namespace fs = std::filesystem;

namespace upkeep {

namespace {

namespace schema = store::schema;

} // namespace

std::optional<std::string> recordsServer()
{
    std::string server = db::Connection::serverInSettings();
    if (server.empty())
        return std::nullopt;
    return server;
}

fs::path serverBackupFolder()
{
    const fs::path folder = db::settings().backupsFolder;
    return folder.empty() ? fs::path(db::defaultServerBackups) : folder;
}

void openServer(db::Connection& connection)
{
    const std::optional<std::string> server = recordsServer();
    // Misuse has no case of its own in serverTrouble, so a message about it falls through to
    // plainWordsFor and then to its own text.
    if (!server)
        throw db::Error(db::ErrorKind::Misuse, "the settings name no server");
    connection.OpenServer(*server);
}

void settleIdSequences(db::Connection& connection)
{
    // Goes through every table in schema::serverTables, in that list's order, so that the next
    // generated ID of each follows the highest it holds.
    for (std::string_view table : schema::serverTables)
        connection.keepIdsAfterExplicit(table);
}

std::string serverTrouble(const std::exception& error)
{
    std::string plain;
    // Only a db::Error carries a kind. Any other exception skips the switch and is read by its
    // text alone.
    if (const auto* failure = dynamic_cast<const db::Error*>(&error)) {
        switch (failure->kind()) {
        case db::ErrorKind::Unreachable:
            plain = "the server cannot be reached (it is not running, or the settings' server= names another place)";
            break;
        case db::ErrorKind::AuthenticationRefused:
            plain = "the server refused the account (its name or password, or the server's list of who may connect)";
            break;
        case db::ErrorKind::NoPermission:
            plain = "the server refused access: the account may not do this";
            break;
        case db::ErrorKind::MissingFile:
            plain = "the server has no such database";
            break;
        case db::ErrorKind::Busy:
            plain = "another connection held the records for too long (a lock waited out)";
            break;
        case db::ErrorKind::DiskFull:
            plain = "the server's disk is full";
            break;
        default:
            break;
        }
    }
    // A kind without words of its own, or an error that is not a db::Error, falls back to reading
    // the message, as for a PostgreSQL program's output.
    if (plain.empty())
        plain = plainWordsFor(error.what());
    // An Unreachable error with the text X gives "the server cannot be reached (…): X". Where no
    // plain words are found, the result is X alone.
    return plain.empty() ? error.what() : plain + ": " + error.what();
}

std::vector<std::string> missingServerTables(db::Connection& connection)
{
    std::vector<std::string> missing;
    for (std::string_view table : schema::serverTables)
        if (connection.fields(table).empty())
            missing.emplace_back(table);
    return missing;
}

void createServerTables(db::Connection& connection)
{
    store::createServerRecords(connection);
}

} // namespace upkeep
