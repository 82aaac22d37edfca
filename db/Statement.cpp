/*
 * Each call passes straight through to the Result that the connection's driver prepares from the
 * SQL, and the unique_ptr releases that Result when the Statement ends.
 */
#include "db/Statement.h"

#include "db/Connection.h"
#include "db/Error.h"

namespace db {

Statement::Statement(Connection& connection, std::string_view sql) : result_(connection.driver().prepare(sql))
{
}

Statement::~Statement() = default;

Statement::Statement(Statement&& other) noexcept = default;

void Statement::bindAll(const std::vector<Value>& values)
{
    // Only too many values are refused here; with fewer, the later markers keep whatever the
    // driver holds for them.
    if (values.size() > static_cast<std::size_t>(result_->parameterCount()))
        throw Error(ErrorKind::Misuse, "more values than the statement has places for");
    int index = 1;
    for (const Value& value : values)
        result_->bind(index++, value);
}

void Statement::bindText(int index, std::string_view text)
{
    result_->bindText(index, text);
}

void Statement::bind(int index, const Value& value)
{
    result_->bind(index, value);
}

bool Statement::step()
{
    return result_->step();
}

void Statement::run()
{
    // Each row is dropped unread, and the loop stops at the first step that reports the statement
    // done.
    while (step()) {}
}

void Statement::reset()
{
    result_->reset();
}

int Statement::columnCount() const
{
    return result_->columnCount();
}

std::string Statement::columnName(int index) const
{
    return result_->columnName(index);
}

Value Statement::column(int index) const
{
    return result_->column(index);
}

ColumnValue Statement::view(int index) const
{
    return result_->view(index);
}

void Statement::row(std::span<ColumnValue> values) const
{
    result_->row(values);
}

} // namespace db
