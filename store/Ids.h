// How an ID entry names a row.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace store {

// The entry as a whole number: decimal digits with an optional sign, spaces around them
// ignored ("007" and " 7 " are 7), anything the store can hold as a row number (64 bits).
// Nothing for an empty entry, letters, fractions or a number out of that range, so that such an
// entry can never name a row.
std::optional<std::int64_t> parseId(std::string_view entry);

} // namespace store
