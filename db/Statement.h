// One prepared SQLite statement, owned: finalized on every path, so that no statement can keep
// a lock on the file or a connection from closing.
#pragma once

#include "db/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class Statement {
public:
    // Prepares exactly one statement; text after it (a second statement) is refused, so that
    // nothing appended to a statement can run.
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds values to the ?-markers in order; more values than markers is a failure.
    void bindAll(const std::vector<Value>& values);
    // Runs to the next row: true when one is there, false when the statement is done.
    bool step();
    // Steps to the end, reading nothing.
    void run();
    // Lets go of the statement's read position (and so its lock) without finalizing it.
    void reset();

    int columnCount() const;
    std::string columnName(int index) const;
    Value column(int index) const;
    // The value as text without a copy, valid until the next step; nothing for NULL. For reading
    // many rows, where a copy of each value costs as much again as the reading.
    std::optional<std::string_view> columnText(int index) const;
    // For reading a whole table value by value with SQLite's own calls, where a call of this
    // class for each of ten million values would cost as much as the rest of the read.
    sqlite3_stmt* handle() const { return stmt_; }

private:
    [[noreturn]] void fail(int rc) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// "Some SQLite error" from a handle, with the system's error number behind it.
[[noreturn]] void throwLastError(sqlite3* db, int rc);

// The system's error number behind a failure with that extended code on the handle, or 0.
int systemErrnoOf(sqlite3* db, int code);

} // namespace db
