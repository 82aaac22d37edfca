// Names of tables and fields: compared as SQLite compares them, and written into SQL so that
// they can only ever be names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

// The same name whatever its (ASCII) letter case, as SQLite matches table and field names.
bool sameName(std::string_view a, std::string_view b);

// Whether the names hold that one, compared as sameName does.
bool hasName(const std::vector<std::string>& names, std::string_view name);

// A name written into SQL as a quoted identifier: whatever it holds, it can only ever name a
// table or column, never change the statement around it.
std::string quoteIdentifier(std::string_view name);

} // namespace db
