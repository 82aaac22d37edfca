// The rows of one query, shaped like the ADO recordset the screens were designed around: Open
// on a query or a table's rows, look at Eof, read or set Fields by name, AddNew and Update to
// write.
#pragma once

#include "db/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class Connection;
class Statement;

inline constexpr int adOpenUnspecified = -1;
inline constexpr int adOpenForwardOnly = 0;
inline constexpr int adOpenKeyset = 1;
inline constexpr int adOpenStatic = 3;
inline constexpr int adLockUnspecified = -1;
inline constexpr int adLockReadOnly = 1;
inline constexpr int adLockOptimistic = 3;

struct Field {
    std::string Name;
    db::Value Value;
};

class FieldList {
public:
    // The field of that name, whatever its letter case; a name the query has no column for
    // fails as SQLite's own "no such column" does.
    Field& Item(std::string_view name);
    const Field& Item(std::string_view name) const;
    std::size_t Count() const { return fields_.size(); }

private:
    friend class Recordset;
    std::vector<Field> fields_;
};

// Every field of the rows of one table that meet a condition (none: every row). Rows opened so
// can be written back, because the recordset knows the table they came from; the condition is
// SQL with ?-markers for the values given to Open, never a value itself.
struct TableRows {
    std::string table;
    std::string where;
};

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Apply to an Open that passes adOpenUnspecified / adLockUnspecified.
    int CursorType = adOpenForwardOnly;
    int LockType = adLockReadOnly;

    // Runs the query with its values bound to its ?-markers and makes the first row current.
    // A static cursor reads every row at once and holds no lock afterwards; a keyset cursor
    // reads a row at a time, the first when it is first looked at, and holds the file's read
    // lock until its rows are read, a row is added or written, or it is closed. A query given
    // as text is read-only; rows to be written back are opened as TableRows.
    void Open(std::string_view query, Connection& activeConnection, int cursorType = adOpenUnspecified,
              int lockType = adLockUnspecified, const std::vector<Value>& parameters = {});
    void Open(const TableRows& rows, Connection& activeConnection, int cursorType = adOpenUnspecified,
              int lockType = adLockUnspecified, const std::vector<Value>& parameters = {});
    // True exactly when there is no current row (ADO's EOF; the name EOF belongs to <cstdio>).
    bool Eof();
    void MoveNext();

    FieldList& Fields();

    // Starts a new row: every field empty (NULL) until set.
    void AddNew();
    // Writes the current row: a new row is inserted with the fields that were set; an existing
    // row is updated in the fields that changed, and only if those fields still hold what was
    // read, so that a change made meanwhile by another connection is never overwritten.
    void Update();
    // The rowid of the current row, once it is in the file.
    std::optional<std::int64_t> rowid() const { return rowid_; }

    void Close();
    bool isOpen() const { return connection_ != nullptr; }

private:
    void open(const std::string& sql, Connection& activeConnection, int cursorType, int lockType,
              const std::vector<Value>& parameters);
    // Reads the first row if nothing has been read or added yet.
    void readFirst();
    void advance();
    bool fetch(std::vector<Value>& row);
    void makeCurrent(std::vector<Value> row);

    Connection* connection_ = nullptr;
    std::unique_ptr<Statement> reader_;
    // Rows read ahead (all of them for a static cursor), the current one not among them.
    std::vector<std::vector<Value>> ahead_;
    std::size_t next_ = 0;
    std::string table_;
    bool updatable_ = false;
    bool firstPending_ = false;
    bool eof_ = true;
    bool adding_ = false;
    std::optional<std::int64_t> rowid_;
    FieldList fields_;
    std::vector<Value> original_;
};

} // namespace db
