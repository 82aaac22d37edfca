#include "store/Ids.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace store {

std::optional<std::int64_t> parseId(std::string_view entry)
{
    // Only the space bar's spaces: a tab or a line break is not something typed around an ID.
    const auto first = entry.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    entry = entry.substr(first, entry.find_last_not_of(' ') - first + 1);
    const bool negative = entry.front() == '-';
    if (negative || entry.front() == '+')
        entry.remove_prefix(1);
    if (entry.empty() || !std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // The digits are read with their sign, so that the most negative number still fits.
    std::string text = negative ? "-" : "";
    text += entry;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}

} // namespace store
