/*
 * Compares names ignoring letter case, and quotes them as SQL identifiers.
 */
#include "db/Names.h"

#include <algorithm>
#include <cctype>

namespace db {

bool sameName(std::string_view a, std::string_view b)
{
    // The four-iterator std::equal returns false when lengths differ. The current C locale decides
    // which letters fold.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string quoteIdentifier(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        // An embedded quote is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool hasName(const std::vector<std::string>& names, std::string_view name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return sameName(n, name); });
}

} // namespace db
