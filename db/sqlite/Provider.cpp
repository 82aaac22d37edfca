#include "db/sqlite/Provider.h"

#include "db/DataSource.h"
#include "db/Log.h"
#include "db/Names.h"
#include "db/sqlite/Errors.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <random>

namespace db::sqlite {

namespace {

// The busy handler's state for one connection.
struct LockWait {
    std::chrono::steady_clock::time_point started;
    bool counted = true;
};

// Waits for another connection's lock in short, jittered naps. SQLite's own handler naps up to
// 100 ms at a time, and a copy of the program napping that long can miss every moment the lock
// is free while other copies keep writing, until its time-out runs out. Called by SQLite: nothing
// it does can throw.
int waitForLock(void* state, int attempt) noexcept
{
    using Clock = std::chrono::steady_clock;
    auto& wait = *static_cast<LockWait*>(state);
    const auto now = Clock::now();
    if (attempt == 0) {
        wait.started = now;
        if (wait.counted)
            Connection::countLockWait();
    }
    if (now - wait.started >= Connection::busyTimeout())
        return 0;
    thread_local std::minstd_rand jitter(std::random_device{}());
    sqlite3_sleep(1 + static_cast<int>(jitter() % 4));
    return 1;
}

class SqliteResult : public Result {
public:
    SqliteResult(sqlite3* db, std::string_view sql) : db_(db)
    {
        if (sql.size() > static_cast<std::size_t>(INT_MAX))
            throw Error(ErrorKind::TooLong, "statement too long");
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
        if (rc != SQLITE_OK)
            throwLastError(db_, rc);
        if (!stmt_)
            throw Error(ErrorKind::Misuse, "the statement is empty");
        const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
        for (char c : rest) {
            if (!std::isspace(static_cast<unsigned char>(c)) && c != ';') {
                sqlite3_finalize(stmt_);
                throw Error(ErrorKind::Misuse, "only one statement may run at a time");
            }
        }
    }
    ~SqliteResult() override { sqlite3_finalize(stmt_); }
    SqliteResult(const SqliteResult&) = delete;
    SqliteResult& operator=(const SqliteResult&) = delete;

    int parameterCount() const override { return sqlite3_bind_parameter_count(stmt_); }

    void bind(int index, const Value& value) override
    {
        int rc = SQLITE_OK;
        if (const auto* text = std::get_if<std::string>(&value))
            rc = sqlite3_bind_text64(stmt_, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else if (const auto* whole = std::get_if<std::int64_t>(&value))
            rc = sqlite3_bind_int64(stmt_, index, *whole);
        else if (const auto* real = std::get_if<double>(&value))
            rc = sqlite3_bind_double(stmt_, index, *real);
        else
            rc = sqlite3_bind_null(stmt_, index);
        if (rc != SQLITE_OK)
            throwLastError(db_, rc);
    }

    void bindText(int index, std::string_view text) override
    {
        const int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (rc != SQLITE_OK)
            throwLastError(db_, rc);
    }

    bool step() override
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throwLastError(db_, rc);
    }

    void reset() override { sqlite3_reset(stmt_); }

    int columnCount() const override { return sqlite3_column_count(stmt_); }

    std::string columnName(int index) const override
    {
        const char* name = sqlite3_column_name(stmt_, index);
        return name ? name : "";
    }

    Value column(int index) const override
    {
        switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, index);
        case SQLITE_NULL:
            return std::monostate{};
        default: {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
            const int size = sqlite3_column_bytes(stmt_, index);
            return std::string(bytes ? bytes : "", static_cast<std::size_t>(size));
        }
        }
    }

    ColumnValue view(int index) const override { return viewOf(sqlite3_column_value(stmt_, index)); }

    // One call of SQLite's for each value, with the mutex and error bookkeeping of each such call;
    // what is asked of the value after that costs next to nothing. The unprotected value this
    // gives is safe on this connection's one thread, read before the next step.
    void row(std::span<ColumnValue> values) const override
    {
        int index = 0;
        for (ColumnValue& value : values)
            value = viewOf(sqlite3_column_value(stmt_, index++));
    }

private:
    ColumnValue viewOf(sqlite3_value* value) const
    {
        ColumnValue seen;
        switch (sqlite3_value_type(value)) {
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            if (!text)
                throw Error("out of memory", SQLITE_NOMEM);
            seen.kind = Stored::Text;
            seen.text = std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
            break;
        }
        case SQLITE_INTEGER:
            seen.kind = Stored::Integer;
            seen.integer = sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT:
            seen.kind = Stored::Real;
            seen.real = sqlite3_value_double(value);
            break;
        case SQLITE_BLOB:
            seen.kind = Stored::Blob;
            seen.blobSize = static_cast<std::size_t>(sqlite3_value_bytes(value));
            break;
        default:
            break;
        }
        return seen;
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// SQLite's online backup: the source's pages copied into the destination through the
// destination's own pager, its journal included, in one step.
class SqlitePageCopy : public PageCopy {
public:
    SqlitePageCopy(sqlite3* from, sqlite3* to) : to_(to)
    {
        backup_ = sqlite3_backup_init(to, "main", from, "main");
        if (!backup_)
            throwLastError(to, sqlite3_errcode(to));
    }
    ~SqlitePageCopy() override
    {
        // Unfinished, the destination's transaction is rolled back.
        sqlite3_backup_finish(backup_);
    }
    SqlitePageCopy(const SqlitePageCopy&) = delete;
    SqlitePageCopy& operator=(const SqlitePageCopy&) = delete;

    // The destination waits for other connections as any write does (its busy handler), once.
    void lock() override
    {
        const int rc = sqlite3_backup_step(backup_, 0);
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            throw Error(sqlite3_errstr(rc), rc);
    }

    void finish() override
    {
        if (step(-1) != SQLITE_DONE)
            throw Error(ErrorKind::Misuse, "the copy did not reach its end");
        const int rc = sqlite3_backup_finish(backup_);
        backup_ = nullptr;
        if (rc != SQLITE_OK)
            throwLastError(to_, rc);
    }

private:
    int step(int pages)
    {
        // The source is read under its own busy handler; a source that another connection of
        // this process is writing answers at once, and is tried again a while.
        constexpr int tries = 100;
        constexpr int napMs = 50;
        int rc = SQLITE_OK;
        for (int attempt = 0; attempt < tries; ++attempt) {
            rc = sqlite3_backup_step(backup_, pages);
            if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                break;
            sqlite3_sleep(napMs);
        }
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            throw Error(sqlite3_errstr(rc), rc);
        return rc;
    }

    sqlite3* to_;
    sqlite3_backup* backup_ = nullptr;
};

class SqliteDriver : public Driver {
public:
    SqliteDriver(const std::filesystem::path& file, const Opening& how)
    {
        wait_.counted = !how.background;
        int flags = SQLITE_OPEN_NOMUTEX;
        switch (how.access) {
        case Access::ReadWrite:
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case Access::ReadOnly:
            flags |= SQLITE_OPEN_READONLY;
            break;
        case Access::Create:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
        }
        if (!how.followLinks)
            flags |= SQLITE_OPEN_NOFOLLOW;
        const std::string path = sqliteFileName(file);
        const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            // The destructor does not run for a constructor that throws.
            sqlite3* failed = db_;
            db_ = nullptr;
            try {
                throwLastError(failed, rc);
            } catch (...) {
                sqlite3_close(failed);
                throw;
            }
        }
        qCDebug(lcStore, "opened %s", path.c_str());
        try {
            sqlite3_extended_result_codes(db_, 1);
            sqlite3_busy_handler(db_, &waitForLock, &wait_);
            // A success box promises the row is on the disk.
            execute("PRAGMA synchronous=FULL");
            // The rollback journal, unlike WAL, also holds on a shared network drive.
            if (how.access == Access::Create)
                execute("PRAGMA journal_mode=DELETE");
        } catch (...) {
            sqlite3_close_v2(db_);
            throw;
        }
    }
    ~SqliteDriver() override
    {
        // Every statement is owned and finalized by its Result; close_v2 only guards against a
        // handle leaking if that ever failed. A transaction still open is rolled back.
        sqlite3_close_v2(db_);
        qCDebug(lcStore, "closed the connection");
    }
    SqliteDriver(const SqliteDriver&) = delete;
    SqliteDriver& operator=(const SqliteDriver&) = delete;

    std::unique_ptr<Result> prepare(std::string_view sql) override { return std::make_unique<SqliteResult>(db_, sql); }
    std::int64_t changes() const override { return sqlite3_changes64(db_); }
    std::int64_t lastInsertId() const override { return sqlite3_last_insert_rowid(db_); }

    void begin(TransactionKind kind) override
    {
        // BEGIN IMMEDIATE takes the write lock at once.
        execute(kind == TransactionKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    void commit() override { execute("COMMIT"); }
    void rollback() override
    {
        if (inTransaction())
            execute("ROLLBACK");
    }
    bool inTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }

    std::string integrityCheck() override
    {
        SqliteResult check(db_, "PRAGMA integrity_check");
        std::string verdict;
        while (check.step())
            verdict += (verdict.empty() ? "" : "; ") + toText(check.column(0));
        return verdict;
    }

    std::vector<std::string> fields(std::string_view table) override
    {
        SqliteResult info(db_, "SELECT name FROM pragma_table_info(?)");
        info.bind(1, std::string(table));
        std::vector<std::string> names;
        while (info.step())
            names.push_back(toText(info.column(0)));
        return names;
    }

    std::vector<std::string> tables() override
    {
        SqliteResult list(db_, "SELECT name FROM main.sqlite_master WHERE type = 'table'");
        std::vector<std::string> names;
        while (list.step())
            names.push_back(toText(list.column(0)));
        return names;
    }

    std::uint64_t storedBytes() override
    {
        const auto single = [this](const char* sql) {
            SqliteResult query(db_, sql);
            return query.step() ? std::get<std::int64_t>(query.column(0)) : 0;
        };
        const std::int64_t pages = single("PRAGMA page_count") - single("PRAGMA freelist_count");
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, pages) * single("PRAGMA page_size"));
    }

    std::uint64_t dataVersion() override
    {
        unsigned version = 0;
        const int rc = sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version);
        if (rc != SQLITE_OK)
            throwLastError(db_, rc);
        return version;
    }

    std::unique_ptr<PageCopy> copyPages(Driver& to) override
    {
        auto* destination = dynamic_cast<SqliteDriver*>(&to);
        if (!destination)
            throw Error(ErrorKind::Misuse, "pages are copied only between records files");
        return std::make_unique<SqlitePageCopy>(db_, destination->db_);
    }

private:
    void execute(const char* sql)
    {
        SqliteResult statement(db_, sql);
        while (statement.step()) {}
    }

    sqlite3* db_ = nullptr;
    LockWait wait_;
};

} // namespace

std::unique_ptr<Driver> open(const std::filesystem::path& file, const Opening& how)
{
    return std::make_unique<SqliteDriver>(file, how);
}

} // namespace db::sqlite
