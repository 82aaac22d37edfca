/*
 * Turns values into the text the screens show; realText writes a real's shortest form into room
 * the caller gives.
 */
#include "db/Value.h"

#include <charconv>

namespace db {

std::string_view realText(double value, NumberDigits& digits)
{
    // Two chars are kept free for the ".0" added below.
    char* end = std::to_chars(digits.data(), digits.data() + digits.size() - 2, value).ptr;
    const std::string_view text(digits.data(), static_cast<std::size_t>(end - digits.data()));
    // "3" from to_chars becomes "3.0"; 'n' catches inf and nan, 'e' an exponent.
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

} // namespace db
