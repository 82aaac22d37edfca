// A value as it passes between the store and the program: nothing (SQL NULL), a whole number, a
// real number or text (UTF-8).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace db {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// The value as the screens show it: text as it is, numbers in decimal (a real as realText
// writes it), nothing as empty text.
std::string toText(const Value& value);

// Room for any whole or real number in decimal.
using NumberDigits = std::array<char, 32>;
// The shortest text that reads back as the same real, with a decimal point so that a real never
// looks like a whole number: 12345678.9, 3.0, 1e+300. Written into digits.
std::string_view realText(double value, NumberDigits& digits);

} // namespace db
