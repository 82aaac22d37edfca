// The one kind of failure the database layer raises. Its what() is the description the store
// gave (sqlite3_errmsg): the detail line under the plain words the user reads, and what the
// administrator looks up.
#pragma once

#include <stdexcept>
#include <string>

namespace db {

class Error : public std::runtime_error {
public:
    // The system's error number is taken only for a failure to open, read or write the file, and
    // only where it happens: SQLite keeps it per connection, and it is gone once the connection
    // closes. The action is the one running on this thread (ActionName), if any.
    Error(const std::string& description, int code, int systemErrno = 0);

    // SQLite's extended result code, or SQLITE_ERROR for failures this layer detects itself.
    int code() const noexcept { return code_; }
    // errno of the system call that failed (ENOENT, EACCES, ...); 0 when the failure was not the
    // system's or its number is not known.
    int systemErrno() const noexcept { return systemErrno_; }
    // What the user had asked for ("sign up"), for the administrator's line; empty outside an
    // action of the store.
    const std::string& action() const noexcept { return action_; }

    // The description may quote something the user typed (a field name of their own): it is then
    // not the records file's fault, and it stays out of the diagnostics.
    bool quotesEntry() const noexcept { return quotesEntry_; }
    void setQuotesEntry(bool quotes) noexcept { quotesEntry_ = quotes; }

private:
    int code_;
    int systemErrno_;
    std::string action_;
    bool quotesEntry_ = false;
};

// Names the action of the store that runs while it lives, on this thread: every Error raised
// meanwhile carries the name.
class ActionName {
public:
    explicit ActionName(const char* name);
    ~ActionName();
    ActionName(const ActionName&) = delete;
    ActionName& operator=(const ActionName&) = delete;

private:
    const char* previous_;
};

} // namespace db
