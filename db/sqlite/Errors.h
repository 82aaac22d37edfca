// SQLite's failures as the layer tells them: its result codes, the system's error number behind
// them and its fixed descriptions, read as one of the kinds every provider shares.
#pragma once

#include "db/Error.h"

#include <string_view>

struct sqlite3;

namespace db::sqlite {

ErrorKind kindOf(int code, int systemErrno, std::string_view description) noexcept;

// The failure the handle last met (or, without a handle, the code alone), with the system's error
// number behind it.
[[noreturn]] void throwLastError(sqlite3* db, int rc);

} // namespace db::sqlite
