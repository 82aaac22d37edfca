/*
 * Finds and drives the PostgreSQL server of the test run through a shell script, and makes
 * databases for single tests on it. The script keeps each server's state in a folder whose "dir"
 * file names the socket folder. at() reads that file, conninfo builds connection strings on the
 * socket folder, and restart, stop and start each pass a command to the script. OwnPgServer starts
 * a server in a folder of its own, and PgDatabase creates one database and drops it again.
 */
#include "PgServer.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "store/ServerSchema.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test {

namespace {

std::string stateDir()
{
    // The state folder is fixed when the tests are built.
    return KESTRAN_PG_STATE;
}

bool underCi()
{
    // Only the exact value "true" counts as CI.
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

void runScript(const std::string& command, const std::string& state)
{
    // The script's output is thrown away, and any nonzero exit throws an error naming the command.
    const std::string line = std::string("bash '") + KESTRAN_PG_SCRIPT + "' " + command + " '" + state + "' >/dev/null";
    if (std::system(line.c_str()) != 0)
        throw std::runtime_error("the test server did not " + command);
}

// Opens and closes a connection of its own for each statement it runs.
void runOn(const std::string& conninfo, const std::string& sql)
{
    db::Connection connection;
    connection.OpenServer(conninfo);
    db::Statement statement(connection, sql);
    statement.run();
}

} // namespace

std::optional<PgServer> PgServer::at(const std::string& state)
{
    std::ifstream dir(state + "/dir");
    std::string socket;
    // A missing file, or an empty first line, means no server.
    if (!std::getline(dir, socket) || socket.empty())
        return std::nullopt;
    PgServer server;
    server.state_ = state;
    server.socketDir_ = socket;
    return server;
}

std::optional<PgServer> PgServer::find()
{
    std::optional<PgServer> server = at(stateDir());
    // Outside CI the empty result lets the test skip without a failure.
    if (!server && underCi())
        ADD_FAILURE() << "the test server is not running (" << skipReason() << ")";
    return server;
}

// The process id in the folder's name keeps separate test processes from sharing one server.
OwnPgServer::OwnPgServer()
    : state_((std::filesystem::temp_directory_path() / ("kestran-pgstate-" + std::to_string(::getpid()))).string())
{
    runScript("start", state_);
    server_ = PgServer::at(state_);
    if (!server_)
        throw std::runtime_error("the test's own server did not start");
}

OwnPgServer::~OwnPgServer()
{
    try {
        // Errors are swallowed here, because an exception escaping a destructor ends the program.
        runScript("stop", state_);
    } catch (const std::exception&) {
        // Its folder is a temporary one.
    }
}

std::string PgServer::skipReason()
{
    const std::string state = stateDir();
    // A file named "none" in the state folder is taken to mean no server is installed.
    if (std::filesystem::exists(state + "/none"))
        return "no PostgreSQL server is installed on this machine (postgresql)";
    return "the test server is not running: run through ctest, whose pg.server fixture starts one";
}

std::string PgServer::conninfo(const std::string& database) const
{
    return "host=" + socketDir_ + " user=kestran dbname=" + database + " connect_timeout=10";
}

void PgServer::restart() const
{
    runScript("restart", state_);
}

void PgServer::stop() const
{
    // stop and start map to the script's "pause" and "resume", which are separate from its
    // "restart".
    runScript("pause", state_);
}

void PgServer::start() const
{
    runScript("resume", state_);
}

PgDatabase::PgDatabase(const PgServer& server, bool create) : server_(server)
{
    static std::atomic<int> made{0};
    // The counter is shared by every database this process makes, so the second one made in
    // process 4711 is "kt_4711_2".
    name_ = "kt_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
    // template0 gives an empty database whatever template1 holds; create = false then leaves it
    // without tables.
    runOn(server_.conninfo("postgres"), "CREATE DATABASE " + name_ + " TEMPLATE template0");
    if (create) {
        db::Connection connection;
        connection.OpenServer(conninfo());
        store::createServerRecords(connection);
    }
}

PgDatabase::~PgDatabase()
{
    try {
        // Connects to "postgres" because PostgreSQL refuses to drop the database a connection is
        // on. FORCE ends any sessions still open on it, and IF EXISTS makes a second drop
        // harmless.
        runOn(server_.conninfo("postgres"), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The server is gone with the run's end anyway.
    }
}

} // namespace test
