// SQLite as the records' provider: a records file on this machine, opened through SQLite's C API.
// Nothing outside db/ includes SQLite's header.
#pragma once

#include "db/Connection.h"
#include "db/Driver.h"

#include <filesystem>
#include <memory>

namespace db::sqlite {

// Opens the file as asked; every connection waits for another's lock up to
// Connection::busyTimeout() and writes with full durability.
std::unique_ptr<Driver> open(const std::filesystem::path& file, const Opening& how);

// Sends SQLite's own error log to the store's logging category. SQLite takes it only before its
// first use; false when it is too late.
bool startErrorLog();

} // namespace db::sqlite
