// A PostgreSQL server as the records' provider, through libpq's C API. Nothing outside db/pg/
// includes libpq's header.
#pragma once

#include "db/Driver.h"
#include "db/Error.h"

#include <memory>
#include <string>
#include <string_view>

namespace db::pg {

// Connects with a libpq connection string ("service=kestran", "host=… dbname=… user=…"); a
// statement waits for another connection's lock up to Connection::busyTimeout().
std::unique_ptr<Driver> open(const std::string& conninfo);

// A server's failure as the layer tells it: the kind read from its SQLSTATE.
ErrorKind kindOf(std::string_view sqlState) noexcept;

} // namespace db::pg
