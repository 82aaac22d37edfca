#include "store/Ids.h"

#include <cctype>
#include <charconv>

namespace store {

std::optional<std::int64_t> parseId(std::string_view entry)
{
    while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.front())))
        entry.remove_prefix(1);
    while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.back())))
        entry.remove_suffix(1);
    if (!entry.empty() && entry.front() == '+')
        entry.remove_prefix(1);
    const std::string_view digits = !entry.empty() && entry.front() == '-' ? entry.substr(1) : entry;
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits.front())))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
    if (error != std::errc() || end != entry.data() + entry.size())
        return std::nullopt;
    return value;
}

} // namespace store
