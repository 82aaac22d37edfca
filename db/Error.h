// The one kind of failure the database layer raises. Its what() is the description the store
// gave (sqlite3_errmsg), because that is the text the screens put in front of the user.
#pragma once

#include <stdexcept>
#include <string>

namespace db {

class Error : public std::runtime_error {
public:
    Error(const std::string& description, int code) : std::runtime_error(description), code_(code) {}
    // SQLite's extended result code, or SQLITE_ERROR for failures this layer detects itself.
    int code() const noexcept { return code_; }

private:
    int code_;
};

} // namespace db
