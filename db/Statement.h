// One prepared statement on an open connection, owned: let go of on every path, so that no
// statement can keep a lock on the records or a connection from closing.
#pragma once

#include "db/Driver.h"
#include "db/Value.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class Connection;

class Statement {
public:
    // Prepares exactly one statement; text after it (a second statement) is refused, so that
    // nothing appended to a statement can run.
    Statement(Connection& connection, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds values to the ?-markers in order; more values than markers is a failure.
    void bindAll(const std::vector<Value>& values);
    // Binds text to the marker of that number (the first is 1) without a copy: it must stay as it
    // is until the statement is reset or done.
    void bindText(int index, std::string_view text);
    void bind(int index, const Value& value);
    // Runs to the next row: true when one is there, false when the statement is done.
    bool step();
    // Steps to the end, reading nothing.
    void run();
    // Lets go of the statement's read position (and so its lock); the values stay bound.
    void reset();

    int columnCount() const;
    std::string columnName(int index) const;
    Value column(int index) const;
    // The value as it is held, without a copy, valid until the next step.
    ColumnValue view(int index) const;
    // Every value of the current row at once: for reading a whole table, where a call for each of
    // ten million values would cost as much as the rest of the read.
    void row(std::span<ColumnValue> values) const;

private:
    std::unique_ptr<Result> result_;
};

} // namespace db
