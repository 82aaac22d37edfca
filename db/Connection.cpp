/*
 * Routes each open to a provider's driver: Open and OpenRecords choose the server whenever the
 * settings name one, and otherwise the file. Process-wide atomics hold the open-connection count,
 * the busy timeout and the lock-wait count, shared by every thread. A Transaction begins when it
 * is constructed and rolls back when it is destroyed, unless commit has cleared it.
 */
#include "db/Connection.h"

#include "db/DataSource.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Settings.h"
#include "db/pg/Provider.h"
#include "db/sqlite/Provider.h"

#include <atomic>

namespace db {

namespace {

// Only connections opened without Opening::background are counted, and Close decrements only when
// counted_ was set, so background opens never move openCount().
std::atomic<int> openConnections{0};
// Atomic so that a test's setBusyTimeout is seen by every thread; it starts at defaultBusyTimeout,
// 5000 ms.
std::atomic<long long> busyTimeoutMs{Connection::defaultBusyTimeout.count()};
std::atomic<int> lockWaitsBegun{0};

} // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    Close();
}

void Connection::Open(std::string_view connectionString, std::string_view userId, std::string_view password)
{
    // Checked before the server or file is chosen, so a second Open never replaces the live
    // driver.
    if (driver_)
        throw Error(ErrorKind::Misuse, "the connection is already open");
    if (!userId.empty() || !password.empty())
        throw Error(ErrorKind::Misuse, "the records file takes no user name or password");
    // An empty argument keeps the ConnectionString already set, so Open() with no arguments uses
    // that field.
    if (!connectionString.empty())
        ConnectionString = connectionString;

    // A server in the settings wins: a failure to reach it propagates from OpenServer, with no
    // fall back to the file.
    if (std::string server = serverInSettings(); !server.empty())
        OpenServer(server);
    else
        OpenFile(dataSourcePath(ConnectionString));
}

void Connection::OpenServer(const std::string& conninfo, const Opening& how)
{
    if (driver_)
        throw Error(ErrorKind::Misuse, "the connection is already open");
    driver_ = pg::open(conninfo);
    counted_ = !how.background;
    if (counted_)
        ++openConnections;
}

void Connection::OpenRecords(const std::filesystem::path& file, const Opening& how)
{
    if (std::string server = serverInSettings(); !server.empty())
        OpenServer(server, how);
    else
        OpenFile(file, how);
}

std::string Connection::rowKeySql(std::string_view table)
{
    const std::string key = rowKey(table);
    // Only the exact name rowid stays unquoted.
    return key == "rowid" ? key : quoteIdentifier(key);
}

std::string Connection::serverInSettings()
{
    return settings().server;
}

void Connection::OpenFile(const std::filesystem::path& file, const Opening& how)
{
    if (driver_)
        throw Error(ErrorKind::Misuse, "the connection is already open");
    driver_ = sqlite::open(file, how);
    counted_ = !how.background;
    if (counted_)
        ++openConnections;
}

void Connection::Close()
{
    if (!driver_)
        return;
    // The driver is released before the count drops, so the connection is still counted until its
    // driver is gone.
    driver_.reset();
    if (counted_)
        --openConnections;
}

Driver& Connection::driver() const
{
    if (!driver_)
        throw Error(ErrorKind::Misuse, "the connection is not open");
    return *driver_;
}

void Connection::BeginTrans(TransactionKind kind)
{
    driver().begin(kind);
}

void Connection::CommitTrans()
{
    driver().commit();
}

void Connection::RollbackTrans()
{
    // Checks driver_ directly rather than calling driver(), so a rollback on a closed connection
    // does nothing instead of throwing.
    if (driver_)
        driver_->rollback();
}

std::chrono::milliseconds Connection::busyTimeout()
{
    return std::chrono::milliseconds(busyTimeoutMs.load());
}

void Connection::setBusyTimeout(std::chrono::milliseconds timeout)
{
    busyTimeoutMs = timeout.count();
}

int Connection::openCount()
{
    return openConnections.load();
}

int Connection::lockWaits()
{
    return lockWaitsBegun.load();
}

void Connection::countLockWait()
{
    ++lockWaitsBegun;
}

Transaction::Transaction(Connection& connection, TransactionKind kind) : connection_(connection)
{
    connection_.BeginTrans(kind);
}

Transaction::~Transaction()
{
    // open_ is cleared only after CommitTrans returns, so a commit that throws is still rolled
    // back here.
    if (!open_)
        return;
    try {
        connection_.RollbackTrans();
    } catch (const Error&) {
        // The provider rolls the file back from its journal when it is next opened.
    }
}

void Transaction::commit()
{
    connection_.CommitTrans();
    open_ = false;
}

} // namespace db
