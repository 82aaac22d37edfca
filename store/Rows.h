// What the student and teacher records share: a new row added through the updatable recordset,
// and a row deleted by its ID into the table's bin. Each opens its own connection and has closed
// it when it returns.
#pragma once

#include "db/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace db {
class Connection;
}

namespace store {

// Adds a row to the table with each field set to the value at the same position, as typed, in
// one write transaction after `mayAdd`, which looks at the file on the same connection first and
// says whether to add it. Returns the new row's ID, or nothing when mayAdd said no (nothing is
// added then). Nothing can be written between the look and the row: a second copy of the program
// doing the same waits for this one and then sees its row.
// The row goes into the history, whole, as the change `action` (admit, register).
std::optional<std::int64_t> addRow(std::string_view table, std::span<const std::string_view> fields,
                                   std::span<const std::string* const> values,
                                   const std::function<bool(db::Connection&)>& mayAdd, std::string_view action);

// A name or number as the look-up for a person already on the records takes it, or nothing (NULL,
// which matches no row) where it would take different people for one: a name of spaces only; a
// number with fewer than five digits, or one digit over and over ("0", "NA", "9999999999"),
// typed for want of the person's own.
db::Value nameToMatch(const std::string& name);
db::Value numberToMatch(const std::string& number);

// A table and the bin its deleted rows go to, with the statement that makes the bin.
struct BinnedTable {
    std::string_view table;
    std::string_view bin;
    std::string_view createBin;
};

// Deletes the row with that ID, which goes whole to the bin and to the history in the same
// transaction; returns how many rows went (0 when no row has that ID).
std::int64_t deleteById(const BinnedTable& table, std::int64_t id);

// Moves the row with that ID to the table's bin, marked as deleted at `at` (UTC, as the history
// keeps it), on the connection's open transaction; returns how many rows went.
std::int64_t binRow(db::Connection& connection, const BinnedTable& table, std::int64_t id, std::string_view at);

} // namespace store
