// The seam between the records and the provider that keeps them, in the shape of Qt SQL's own
// drivers: a driver is one open connection (transactions, the provider's upkeep, its failures
// turned into db::Error), a result is one statement prepared on it (bound, stepped, read a column
// at a time). Everything above them (Connection, Statement, Recordset, Command) is written once;
// SQLite's driver is in db/sqlite/.
#pragma once

#include "db/Value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// How a value is held. The records' fields have no type of their own: this program writes text,
// but records another tool has written may hold numbers or binary data as well.
enum class Stored : std::uint8_t { Null, Text, Integer, Real, Blob };

// One value of the current row, read without a copy: text stays valid until the next step.
struct ColumnValue {
    Stored kind = Stored::Null;
    std::int64_t integer = 0;
    double real = 0;
    // Text: its bytes as stored, whether or not they are valid UTF-8.
    std::string_view text;
    // Blob: its length in bytes.
    std::size_t blobSize = 0;
};

// One statement prepared on a driver's connection.
class Result {
public:
    virtual ~Result() = default;

    virtual int parameterCount() const = 0;
    // Binds a value to the ?-marker of that number (the first is 1).
    virtual void bind(int index, const Value& value) = 0;
    // Binds text without a copy: it must stay as it is until the statement is reset or done.
    virtual void bindText(int index, std::string_view text) = 0;
    // Runs to the next row: true when one is there, false when the statement is done.
    virtual bool step() = 0;
    // Lets go of the statement's read position (and so its lock), ready to be bound again.
    virtual void reset() = 0;

    virtual int columnCount() const = 0;
    virtual std::string columnName(int index) const = 0;
    virtual Value column(int index) const = 0;
    virtual ColumnValue view(int index) const = 0;
    // Every value of the current row in one call: a call for each of ten million values would
    // cost as much as the rest of the read.
    virtual void row(std::span<ColumnValue> values) const = 0;
};

// A copy of one database's pages into another's, begun by Driver::copyPages.
class PageCopy {
public:
    virtual ~PageCopy() = default;
    // Takes the destination's write lock, waiting for other connections as any write does, and
    // holds it until finish; no page is copied yet.
    virtual void lock() = 0;
    // Copies every page under one read lock of the source, and commits the destination in one
    // write of its own: a crash leaves it as it was.
    virtual void finish() = 0;
};

// The write lock at once (a read-then-write), or locks taken as the statements need them (a
// reader never keeps another copy of the program waiting).
enum class TransactionKind { Write, Deferred };

class Driver {
public:
    virtual ~Driver() = default;

    // Prepares exactly one statement; text after it (a second statement) is refused, so that
    // nothing appended to a statement can run.
    virtual std::unique_ptr<Result> prepare(std::string_view sql) = 0;
    // Rows the last statement changed, and the rowid the last insert gave.
    virtual std::int64_t changes() const = 0;
    virtual std::int64_t lastInsertId() const = 0;

    virtual void begin(TransactionKind kind) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // The provider's own check of everything it holds: "ok" when sound, else its findings.
    virtual std::string integrityCheck() = 0;
    // The fields of a table as the records have them (none when there is no such table), and
    // the tables there are.
    virtual std::vector<std::string> fields(std::string_view table) = 0;
    virtual std::vector<std::string> tables() = 0;
    // The bytes the records take, free space aside: an upper bound of what a full read gives.
    virtual std::uint64_t storedBytes() = 0;
    // A number that changes whenever another connection commits a change, read when this one
    // next takes a lock.
    virtual std::uint64_t dataVersion() = 0;
    // The copy of this connection's pages into `to`'s (another connection of the same provider).
    virtual std::unique_ptr<PageCopy> copyPages(Driver& to) = 0;

    // The field that finds a row of the table again, as a whole number: SQLite's rowid (the ID
    // where the table has an INTEGER PRIMARY KEY); on a server, the table's identity field.
    virtual std::string rowKey(std::string_view table)
    {
        (void)table;
        return "rowid";
    }
    // Whether the records are on a database server that every PC shares, where everything is
    // made by the setup and nothing on first use.
    virtual bool onServer() const { return false; }
    // After rows went into the table with IDs of their own (an import, a row back from the bin):
    // the next ID given out is past every ID the table holds. SQLite's AUTOINCREMENT sees to
    // that itself.
    virtual void keepIdsAfterExplicit(std::string_view table) { (void)table; }
    // Takes, until the transaction ends, the one turn to look at the table and then add to it, so
    // that two connections cannot both find a row missing and both add it. A write transaction on
    // SQLite holds the file's write lock from its start, which is that turn already.
    virtual void takeWriteTurn(std::string_view table) { (void)table; }
};

} // namespace db
