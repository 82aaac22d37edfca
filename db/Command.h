// One statement run once, shaped like the ADO command the screens were designed around: set its
// connection and text, append its parameters, Execute.
#pragma once

#include "db/Value.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace db {

class Connection;

class ParameterList {
public:
    // Values are bound to the statement's ?-markers in the order they were appended.
    // Made in place: a variant moved from a temporary draws GCC's false "may be used
    // uninitialized" in optimised builds.
    template <class T>
    void Append(T&& value)
    {
        values_.emplace_back(std::forward<T>(value));
    }
    std::size_t Count() const { return values_.size(); }
    const std::vector<Value>& values() const { return values_; }

private:
    std::vector<Value> values_;
};

class Command {
public:
    Command() = default;
    // A statement over a connection, in one step.
    Command(Connection& connection, std::string text) : ActiveConnection(&connection), CommandText(std::move(text)) {}

    Connection* ActiveConnection = nullptr;
    std::string CommandText;

    ParameterList& Parameters() { return parameters_; }

    // Runs the statement to its end and returns the number of rows it changed (callers may
    // leave it unread: a statement that matched no row is no failure).
    std::int64_t Execute();

private:
    ParameterList parameters_;
};

} // namespace db
