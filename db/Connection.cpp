#include "db/Connection.h"

#include "db/DataSource.h"
#include "db/Error.h"
#include "db/Log.h"
#include "db/Statement.h"

#include <sqlite3.h>

#include <atomic>
#include <random>

namespace db {

namespace {

std::atomic<int> openConnections{0};
std::atomic<long long> busyTimeoutMs{5000};
std::atomic<int> lockWaitsBegun{0};

// Waits for another connection's lock in short, jittered naps. SQLite's own handler naps up to
// 100 ms at a time, and a copy of the program napping that long can miss every moment the lock
// is free while other copies keep writing, until its time-out runs out.
int waitForLock(void* startedAt, int attempt)
{
    using Clock = std::chrono::steady_clock;
    auto& started = *static_cast<Clock::time_point*>(startedAt);
    const auto now = Clock::now();
    if (attempt == 0) {
        started = now;
        ++lockWaitsBegun;
    }
    if (now - started >= std::chrono::milliseconds(busyTimeoutMs.load()))
        return 0;
    thread_local std::minstd_rand jitter(std::random_device{}());
    sqlite3_sleep(1 + static_cast<int>(jitter() % 4));
    return 1;
}

} // namespace

Connection::~Connection()
{
    Close();
}

void Connection::Open(std::string_view connectionString, std::string_view userId, std::string_view password)
{
    if (db_)
        throw Error("the connection is already open", SQLITE_MISUSE);
    if (!userId.empty() || !password.empty())
        throw Error("the records file takes no user name or password", SQLITE_MISUSE);
    if (!connectionString.empty())
        ConnectionString = connectionString;

    OpenFile(dataSourcePath(ConnectionString));
}

void Connection::OpenFile(const std::filesystem::path& file)
{
    if (db_)
        throw Error("the connection is already open", SQLITE_MISUSE);
    const std::string path = sqliteFileName(file);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string description = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const int systemErrno = db ? systemErrnoOf(db, code) : 0;
        sqlite3_close(db);
        throw Error(description, code, systemErrno);
    }
    db_ = db;
    ++openConnections;
    qCDebug(lcStore, "opened %s", path.c_str());
    try {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_handler(db_, &waitForLock, &lockWaitStarted_);
        // A success box promises the row is on the disk.
        execute("PRAGMA synchronous=FULL");
    } catch (...) {
        Close();
        throw;
    }
}

void Connection::Close()
{
    if (!db_)
        return;
    // Every statement is owned and finalized by its Statement; close_v2 only guards against a
    // handle leaking if that ever failed.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    --openConnections;
    qCDebug(lcStore, "closed the connection");
}

sqlite3* Connection::handle() const
{
    if (!db_)
        throw Error("the connection is not open", SQLITE_MISUSE);
    return db_;
}

void Connection::execute(const char* sql)
{
    Statement(handle(), sql).run();
}

void Connection::BeginTrans()
{
    execute("BEGIN IMMEDIATE");
}

void Connection::CommitTrans()
{
    execute("COMMIT");
}

void Connection::RollbackTrans()
{
    if (db_ && !sqlite3_get_autocommit(db_))
        execute("ROLLBACK");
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

} // namespace db
