#include "db/Statement.h"

#include "db/Error.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <climits>

namespace db {

std::string_view realText(double value, NumberDigits& digits)
{
    char* end = std::to_chars(digits.data(), digits.data() + digits.size() - 2, value).ptr;
    const std::string_view text(digits.data(), static_cast<std::size_t>(end - digits.data()));
    if (text.find_first_of(".en") == std::string_view::npos) {
        *end++ = '.';
        *end++ = '0';
    }
    return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

std::string toText(const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return std::to_string(*whole);
    if (const auto* real = std::get_if<double>(&value)) {
        NumberDigits digits;
        return std::string(realText(*real, digits));
    }
    return {};
}

int systemErrnoOf(sqlite3* db, int code)
{
    // SQLite records the number only for these two; for any other code it is an old one.
    const int primary = code & 0xff;
    if (primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR)
        return 0;
    if (const int system = sqlite3_system_errno(db))
        return system;
    // A write that fails while a transaction commits is recorded only after the rollback has
    // made other system calls; the file keeps its own last number.
    int fileErrno = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &fileErrno) != SQLITE_OK)
        return 0;
    return fileErrno;
}

void throwLastError(sqlite3* db, int rc)
{
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    throw Error(message ? message : "unknown error", code, db ? systemErrnoOf(db, code) : 0);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db)
{
    if (sql.size() > static_cast<std::size_t>(INT_MAX))
        throw Error("statement too long", SQLITE_TOOBIG);
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK)
        throwLastError(db_, rc);
    if (!stmt_)
        throw Error("the statement is empty", SQLITE_MISUSE);
    const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    for (char c : rest) {
        if (!std::isspace(static_cast<unsigned char>(c)) && c != ';') {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw Error("only one statement may run at a time", SQLITE_MISUSE);
        }
    }
}

Statement::~Statement()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_)
{
    other.stmt_ = nullptr;
}

void Statement::fail(int rc) const
{
    throwLastError(db_, rc);
}

void Statement::bindAll(const std::vector<Value>& values)
{
    if (values.size() > static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt_)))
        throw Error("more values than the statement has places for", SQLITE_RANGE);
    int index = 1;
    for (const Value& value : values) {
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
            fail(rc);
        ++index;
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(rc);
}

void Statement::run()
{
    while (step()) {}
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

std::string Statement::columnName(int index) const
{
    const char* name = sqlite3_column_name(stmt_, index);
    return name ? name : "";
}

Value Statement::column(int index) const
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

std::optional<std::string_view> Statement::columnText(int index) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    if (!text) {
        if (sqlite3_column_type(stmt_, index) == SQLITE_NULL)
            return std::nullopt;
        fail(SQLITE_NOMEM);
    }
    return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

} // namespace db
