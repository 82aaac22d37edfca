// The rows of one query, shaped like the ADO recordset the screens were designed around: Open
// on a statement, look at Eof, read or set Fields by name, AddNew and Update to write.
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
    // reads a row at a time and holds the file's read lock until its rows are read, a row is
    // added or written, or it is closed.
    // With optimistic locking the rows can be written back; the query must then read one whole
    // table ("SELECT * FROM table ..."), so that each row can be found again by its rowid.
    void Open(std::string_view source, Connection& activeConnection, int cursorType = adOpenUnspecified,
              int lockType = adLockUnspecified, int options = -1, const std::vector<Value>& parameters = {});
    // True exactly when there is no current row (ADO's EOF; the name EOF belongs to <cstdio>).
    bool Eof() const { return eof_; }
    void MoveNext();

    FieldList& Fields() { return fields_; }
    const FieldList& Fields() const { return fields_; }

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
    bool fetch(std::vector<Value>& row);
    void makeCurrent(std::vector<Value> row);
    void stopReading();

    Connection* connection_ = nullptr;
    std::unique_ptr<Statement> reader_;
    // Rows read ahead (all of them for a static cursor), the current one not among them.
    std::vector<std::vector<Value>> ahead_;
    std::size_t next_ = 0;
    std::string table_;
    bool updatable_ = false;
    bool eof_ = true;
    bool adding_ = false;
    std::optional<std::int64_t> rowid_;
    FieldList fields_;
    std::vector<Value> original_;
};

} // namespace db
