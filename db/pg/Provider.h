// A PostgreSQL server as the records' provider, through libpq's C API. Nothing outside db/pg/
// includes libpq's header.
#pragma once

#include "db/Driver.h"
#include "db/Error.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db::pg {

// Connects with a libpq connection string ("service=kestran", "host=… dbname=… user=…"); a
// statement waits for another connection's lock up to Connection::busyTimeout().
std::unique_ptr<Driver> open(const std::string& conninfo);

// The keys a connection string gives a value, read as libpq reads it (key=value words, or a
// postgresql:// address with its percent-escapes decoded). A string libpq cannot read throws
// std::invalid_argument with libpq's words.
std::vector<std::string> keysOf(const std::string& conninfo);

// A server's failure as the layer tells it: the kind read from its SQLSTATE.
ErrorKind kindOf(std::string_view sqlState) noexcept;

} // namespace db::pg
