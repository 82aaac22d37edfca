// A connection to the records file, shaped like the ADO connection the screens were designed
// around: set ConnectionString (or pass it to Open), Open, work, Close.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;

namespace db {

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Used by an Open that is given no connection string of its own.
    std::string ConnectionString;

    // Opens the file named by the connection string's Data Source, read-write, and never
    // creates it: a missing file fails with "unable to open database file". The store has no
    // accounts of its own, so a user name or password is refused rather than ignored.
    void Open(std::string_view connectionString = {}, std::string_view userId = {}, std::string_view password = {});
    // Opens a records file by its name on this machine, as Open does: the administrator's tool
    // works on whichever file it is given.
    void OpenFile(const std::filesystem::path& file);
    // Releases the file; a transaction still open is rolled back. Closing a closed connection
    // does nothing.
    void Close();
    bool isOpen() const { return db_ != nullptr; }

    // A read-then-write as one unit: BEGIN IMMEDIATE takes the write lock at once, so that two
    // copies of the program cannot both read the same row and then both write it.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    sqlite3* handle() const;

    // How long a statement waits for another connection's lock before it fails with
    // "database is locked".
    static std::chrono::milliseconds busyTimeout();
    static void setBusyTimeout(std::chrono::milliseconds timeout);

    // Connections open in this process right now: what tests read to see that every action
    // closes what it opened, and in which order relative to its message.
    static int openCount();
    // Statements in this process that have met another connection's lock and begun to wait for
    // it: what tests read to see that an action waits only once.
    static int lockWaits();

private:
    void execute(const char* sql);

    sqlite3* db_ = nullptr;
    std::chrono::steady_clock::time_point lockWaitStarted_;
};

} // namespace db
