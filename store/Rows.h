// What the student and teacher records share: a new row added through the updatable recordset,
// and a row deleted by its ID into the table's bin. Each opens its own connection and has closed
// it when it returns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace store {

// Adds a row to the table with each field set to the value at the same position, as typed.
void addRow(std::string_view table, std::span<const std::string_view> fields,
            std::span<const std::string* const> values);

// A table and the bin its deleted rows go to, with the statement that makes the bin.
struct BinnedTable {
    std::string_view table;
    std::string_view bin;
    std::string_view createBin;
};

// Deletes the row with that ID, which goes whole to the bin in the same transaction; returns how
// many rows went (0 when no row has that ID).
std::int64_t deleteById(const BinnedTable& table, std::int64_t id);

} // namespace store
