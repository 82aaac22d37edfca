// A connection to the records, shaped like the ADO connection the screens were designed around:
// set ConnectionString (or pass it to Open), Open, work, Close. It is the one way the program
// opens its records: the screens by the connection string, the administrator's tool and the
// upkeep by a file's name; only here is it decided which provider's driver speaks to them.
#pragma once

#include "db/Driver.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

enum class Access {
    ReadWrite, // an existing file, never created: a missing file is "unable to open database file"
    ReadOnly,
    Create, // made where it is missing (or empty), and set up as a new records file
};

struct Opening {
    Access access = Access::ReadWrite;
    // False: a path that goes through a symbolic link is refused (ErrorKind::LinkRefused). For a
    // file the program has just made, in a folder others can write to.
    bool followLinks = true;
    // Work beside the program's actions, on a thread of its own (the day's backup): not among
    // openCount() or lockWaits().
    bool background = false;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Used by an Open that is given no connection string of its own.
    std::string ConnectionString;

    // Opens the records the connection string's Data Source names (or the settings file),
    // read-write, and never creates them. Where the settings name a server, the records are there
    // and nowhere else: a failure to reach it is that failure, never a file opened instead. The
    // store has no accounts of its own, so a user name or password is refused rather than ignored.
    void Open(std::string_view connectionString = {}, std::string_view userId = {}, std::string_view password = {});
    // Opens a records file (or a copy of one) by its name on this machine: the administrator's
    // tool and the upkeep work on whichever file they are given.
    void OpenFile(const std::filesystem::path& file, const Opening& how = {});
    // Opens the records on a database server, by a libpq connection string.
    void OpenServer(const std::string& conninfo, const Opening& how = {});
    // Opens the records wherever they are kept: the server the settings name, or else that file.
    void OpenRecords(const std::filesystem::path& file, const Opening& how = {});
    // Lets go of the records; a transaction still open is rolled back. Closing a closed
    // connection does nothing.
    void Close();
    bool isOpen() const { return driver_ != nullptr; }

    // A read-then-write as one unit: the write lock is taken at once, so that two copies of the
    // program cannot both read the same row and then both write it. A deferred transaction takes
    // locks only as its statements need them.
    void BeginTrans(TransactionKind kind = TransactionKind::Write);
    void CommitTrans();
    // Does nothing when no transaction is open.
    void RollbackTrans();

    // The driver of the open connection (a failure when it is not open).
    Driver& driver() const;

    // The provider's upkeep of what this connection holds (Driver).
    std::string integrityCheck() { return driver().integrityCheck(); }
    std::vector<std::string> fields(std::string_view table) { return driver().fields(table); }
    std::vector<std::string> tables() { return driver().tables(); }
    std::uint64_t storedBytes() { return driver().storedBytes(); }
    std::uint64_t dataVersion() { return driver().dataVersion(); }
    // Begins a copy of this connection's pages into another's, which it replaces whole.
    std::unique_ptr<PageCopy> copyPagesTo(Connection& to) { return driver().copyPages(to.driver()); }
    std::string rowKey(std::string_view table) { return driver().rowKey(table); }
    // The same, written into SQL: SQLite's rowid bare (a quoted "rowid" that finds no rowid would
    // be read as text), any other name quoted.
    std::string rowKeySql(std::string_view table);
    bool onServer() const { return driver().onServer(); }
    void keepIdsAfterExplicit(std::string_view table) { driver().keepIdsAfterExplicit(table); }
    void takeWriteTurn(std::string_view table) { driver().takeWriteTurn(table); }

    // The libpq connection string of the server the settings name; empty when the records are in
    // a file.
    static std::string serverInSettings();

    // How long a statement waits for another connection's lock before it fails as busy.
    static std::chrono::milliseconds busyTimeout();
    static void setBusyTimeout(std::chrono::milliseconds timeout);
    // What busyTimeout() is until a test changes it.
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5000};

    // Connections open in this process right now: what tests read to see that every action
    // closes what it opened, and in which order relative to its message.
    static int openCount();
    // Statements in this process that have met another connection's lock and begun to wait for
    // it: what tests read to see that an action waits only once. Drivers count each wait here.
    static int lockWaits();
    static void countLockWait();

private:
    std::unique_ptr<Driver> driver_;
    bool counted_ = false;
};

// A transaction that is rolled back unless it was committed: every path out of it, a failure or
// an early return, closes it.
class Transaction {
public:
    explicit Transaction(Connection& connection, TransactionKind kind = TransactionKind::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& connection_;
    bool open_ = true;
};

} // namespace db
