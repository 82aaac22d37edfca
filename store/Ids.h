// How an ID entry names a row.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace store {

// The row an ID entry names: decimal digits with one optional sign, spaces around them ignored
// ("007" and " 7 " are 7), anything the store can hold as a row number (64 bits). Nothing for an
// empty entry, 0 (which the screens treat as no ID at all), letters, fractions, a number out of
// that range, a second sign or a space after the sign, or a tab or line break around the digits,
// so that such an entry can never name a row.
std::optional<std::int64_t> parseId(std::string_view entry);

} // namespace store
