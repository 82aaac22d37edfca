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
    return KESTRAN_PG_STATE;
}

bool underCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

void runScript(const std::string& command)
{
    const std::string line = std::string("bash '") + KESTRAN_PG_SCRIPT + "' " + command + " '" + stateDir() + "'";
    if (std::system(line.c_str()) != 0)
        throw std::runtime_error("the test server did not " + command);
}

void runOn(const std::string& conninfo, const std::string& sql)
{
    db::Connection connection;
    connection.OpenServer(conninfo);
    db::Statement statement(connection, sql);
    statement.run();
}

} // namespace

std::optional<PgServer> PgServer::find()
{
    const std::string state = stateDir();
    std::ifstream dir(state + "/dir");
    std::string socket;
    if (state.empty() || !std::getline(dir, socket) || socket.empty()) {
        if (underCi())
            ADD_FAILURE() << "the test server is not running (" << skipReason() << ")";
        return std::nullopt;
    }
    PgServer server;
    server.socketDir_ = socket;
    return server;
}

std::string PgServer::skipReason()
{
    const std::string state = stateDir();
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
    runScript("restart");
}

void PgServer::stop() const
{
    runScript("pause");
}

void PgServer::start() const
{
    runScript("resume");
}

PgDatabase::PgDatabase(const PgServer& server, bool create) : server_(server)
{
    static std::atomic<int> made{0};
    name_ = "kt_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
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
        runOn(server_.conninfo("postgres"), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The server is gone with the run's end anyway.
    }
}

} // namespace test
