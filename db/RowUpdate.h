// The one way a row read earlier is written back: optimistically, so that a change another
// connection made meanwhile is never overwritten.
#pragma once

#include "db/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class Connection;

// One field to write, with the value it held when the row was read.
struct FieldChange {
    std::string name;
    Value value;
    Value original;
};

// Sets the fields of the row whose key field holds `key`, only where every one of them still
// holds its original (compared with IS, so that NULL matches NULL and a number matches only a
// number); the other fields may have changed meanwhile and keep what they hold. Returns the
// number of rows written: 0 when the row is gone or one of the fields changed meanwhile.
std::int64_t updateUnchanged(Connection& connection, std::string_view table, std::string_view keyField,
                             const Value& key, const std::vector<FieldChange>& changes);

} // namespace db
