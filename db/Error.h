// The one kind of failure the database layer raises. Its what() is the description the records'
// provider gave (SQLite's sqlite3_errmsg): the detail line under the plain words the user reads,
// and what the administrator looks up. What kind of trouble it is, the layer tells in words that
// hold for any provider (ErrorKind), so that nothing above it reads a provider's codes.
#pragma once

#include <stdexcept>
#include <string>

namespace db {

// What went wrong, as the people who meet it tell troubles apart, whichever provider keeps the
// records.
enum class ErrorKind {
    MissingFile, // the records (or the drive or folder they are on, or the server's database) are not there
    Unreachable, // the server that keeps them does not answer, or the connection to it was lost
    AuthenticationRefused, // the server did not accept this account's log-in
    NoPermission, // this account may not open them
    CannotOpen, // they are there but cannot be opened for another reason
    LinkRefused, // a path that had to be opened without following links goes through one
    ReadOnly, // they can be read but not changed
    Busy, // another connection holds them
    DiskFull,
    Damaged,
    MissingTable, // a table the statement names is not there
    MissingField, // a field the statement names is not in its table
    Refused, // a value broke one of the records' rules (a key, a constraint, a trigger)
    TooLong, // a value is longer than the records take
    OutOfMemory,
    IoError, // the disk or network drive failed a read or a write
    Misuse, // the program asked for something the layer does not do (a failure of its own)
    Other,
};

class Error : public std::runtime_error {
public:
    // A failure this layer or the program finds itself, without a provider's code.
    Error(ErrorKind kind, const std::string& description);
    // A failure the file's provider reported: SQLite's extended result code, and the system's
    // error number behind it, taken only for a failure to open, read or write the file and only
    // where it happens (SQLite keeps it per connection, and it is gone once the connection
    // closes). The kind is read from them.
    Error(const std::string& description, int sqliteCode, int systemErrno = 0);
    // A failure a database server reported, with its SQLSTATE (five characters, "23505"; empty
    // when the client library found it itself, as a lost connection), read by the server's
    // provider into a kind.
    Error(ErrorKind kind, const std::string& description, std::string sqlState);

    ErrorKind kind() const noexcept { return kind_; }
    // The provider's own code (SQLite's extended result code), for the administrator; 0 when the
    // failure is not SQLite's.
    int code() const noexcept { return code_; }
    // A server's SQLSTATE, for the administrator; empty when the failure is not a server's.
    const std::string& sqlState() const noexcept { return sqlState_; }
    // errno of the system call that failed (ENOENT, EACCES, ...); 0 when the failure was not the
    // system's or its number is not known.
    int systemErrno() const noexcept { return systemErrno_; }
    // What the user had asked for ("sign up"), for the administrator's line; empty outside an
    // action of the store. The action is the one running on this thread (ActionName) when the
    // failure was raised.
    const std::string& action() const noexcept { return action_; }

    // The description may quote something the user typed (a field name of their own): it is then
    // not the records file's fault, and it stays out of the diagnostics.
    bool quotesEntry() const noexcept { return quotesEntry_; }
    void setQuotesEntry(bool quotes) noexcept { quotesEntry_ = quotes; }

private:
    ErrorKind kind_;
    int code_;
    int systemErrno_;
    std::string sqlState_;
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
