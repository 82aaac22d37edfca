// A value as it passes between the store and the program: nothing (SQL NULL), a whole number, a
// real number or text (UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace db {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// The value as the screens show it: text as it is, numbers in decimal, nothing as empty text.
std::string toText(const Value& value);

} // namespace db
