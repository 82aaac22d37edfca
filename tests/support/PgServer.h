// The throwaway PostgreSQL server of the test run (tests/support/pgserver.sh, started and stopped
// by ctest's pg.server fixture), and a database of the test's own on it, set up as the setup sets
// up a server's records and dropped when the test ends.
#pragma once

#include <optional>
#include <string>

namespace test {

class PgServer {
public:
    // The server of this run; nothing when there is none (the test then skips, saying why in
    // skipReason), except under CI, where a missing server is a failure.
    static std::optional<PgServer> find();
    static std::string skipReason();
    // The server whose state pgserver.sh keeps in that folder.
    static std::optional<PgServer> at(const std::string& state);

    // The libpq connection string of one database on it.
    std::string conninfo(const std::string& database) const;
    // Stops and starts the server again (every connection to it is lost).
    void restart() const;
    // Stops it, or starts it again after stop.
    void stop() const;
    void start() const;

private:
    std::string state_;
    std::string socketDir_;
};

// A server of the test's own, for what would disturb the tests beside it on the run's server (a
// restart): started with it and stopped with it.
class OwnPgServer {
public:
    OwnPgServer();
    ~OwnPgServer();
    OwnPgServer(const OwnPgServer&) = delete;
    OwnPgServer& operator=(const OwnPgServer&) = delete;
    const PgServer& server() const { return *server_; }

private:
    std::string state_;
    std::optional<PgServer> server_;
};

// A database of the test's own, with the records' tables made by the server's setup.
class PgDatabase {
public:
    explicit PgDatabase(const PgServer& server, bool create = true);
    ~PgDatabase();
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    const std::string& name() const { return name_; }
    std::string conninfo() const { return server_.conninfo(name_); }
    const PgServer& server() const { return server_; }

private:
    const PgServer& server_;
    std::string name_;
};

} // namespace test

// Skips the test (or, under CI, fails it) when the run has no server; else gives it.
#define KESTRAN_NEED_SERVER(server)                                                                                    \
    const std::optional<test::PgServer> server##Found = test::PgServer::find();                                        \
    if (!server##Found)                                                                                                \
        GTEST_SKIP() << test::PgServer::skipReason();                                                                  \
    const test::PgServer& server = *server##Found
