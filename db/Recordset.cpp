/*
 * Presents a query's rows one at a time as named Fields. A static cursor reads every row into
 * ahead_ while opening; other cursors step the Statement lazily, reading the first row on the
 * first Eof, Fields, MoveNext or Update. Rows opened as TableRows carry a hidden leading key
 * column that becomes rowid_. Update compares Fields with original_, the values as read, then
 * inserts or writes back through updateUnchanged. Dropping reader_ lets go of the read position;
 * after that only rows already in ahead_ remain.
 */
#include "db/Recordset.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/RowUpdate.h"
#include "db/Statement.h"

namespace db {

namespace {

// Being noreturn lets both Item overloads end without a return.
[[noreturn]] void noSuchColumn(std::string_view name)
{
    throw Error(ErrorKind::MissingField, "no such column: " + std::string(name));
}

} // namespace

Field& FieldList::Item(std::string_view name)
{
    for (Field& field : fields_)
        if (sameName(field.Name, name))
            return field;
    noSuchColumn(name);
}

const Field& FieldList::Item(std::string_view name) const
{
    for (const Field& field : fields_)
        if (sameName(field.Name, name))
            return field;
    noSuchColumn(name);
}

Recordset::Recordset() = default;

Recordset::~Recordset()
{
    Close();
}

void Recordset::Open(std::string_view query, Connection& activeConnection, int cursorType, int lockType,
                     const std::vector<Value>& parameters)
{
    // An explicit lockType wins over the member. Anything but read-only is refused here, so
    // updatable text queries never reach open.
    const int lock = lockType != adLockUnspecified ? lockType : LockType;
    if (lock != adLockReadOnly)
        throw Error(ErrorKind::Misuse, "a query given as text is read-only; open the table's rows to write them back");
    // Clearing table_ tells open there is no hidden key column to skip.
    table_.clear();
    open(std::string(query), activeConnection, cursorType, lockType, parameters);
}

void Recordset::Open(const TableRows& rows, Connection& activeConnection, int cursorType, int lockType,
                     const std::vector<Value>& parameters)
{
    // The rowid (on a server, the table's identity field) rides along as a hidden first column, so
    // that each row can be found again.
    std::string sql = "SELECT " + activeConnection.rowKeySql(rows.table) + ", * FROM " + quoteIdentifier(rows.table);
    // The condition is appended as written. Its ?-markers take parameters: table Members with
    // "Name = ?" becomes SELECT key, * FROM "Members" WHERE Name = ?.
    if (!rows.where.empty())
        sql += " WHERE " + rows.where;
    table_ = rows.table;
    open(sql, activeConnection, cursorType, lockType, parameters);
}

void Recordset::open(const std::string& sql, Connection& activeConnection, int cursorType, int lockType,
                     const std::vector<Value>& parameters)
{
    // Close must come before opening again.
    if (connection_)
        throw Error(ErrorKind::Misuse, "the recordset is already open");
    if (cursorType != adOpenUnspecified)
        CursorType = cursorType;
    if (lockType != adLockUnspecified)
        LockType = lockType;
    updatable_ = LockType != adLockReadOnly;

    // The reader is kept local until binding succeeds, so a failed prepare or bind leaves the
    // recordset closed and its fields untouched.
    auto reader = std::make_unique<Statement>(activeConnection, sql);
    reader->bindAll(parameters);
    const bool hiddenRowid = !table_.empty();
    fields_.fields_.clear();
    // Starting at 1 skips the hidden key, so Fields holds only the table's own columns.
    for (int i = hiddenRowid ? 1 : 0; i < reader->columnCount(); ++i)
        fields_.fields_.push_back({reader->columnName(i), std::monostate{}});
    connection_ = &activeConnection;
    reader_ = std::move(reader);
    ahead_.clear();
    next_ = 0;
    adding_ = false;
    rowid_.reset();
    // Nothing has been read yet; readFirst makes the first row current on first look.
    eof_ = true;
    firstPending_ = true;
    // On any failure the recordset is closed before rethrowing, so it is never left half-open.
    try {
        if (CursorType == adOpenStatic) {
            std::vector<Value> row;
            while (fetch(row))
                ahead_.push_back(std::move(row));
            readFirst();
        }
    } catch (...) {
        Close();
        throw;
    }
}

void Recordset::readFirst()
{
    if (!firstPending_)
        return;
    firstPending_ = false;
    advance();
}

bool Recordset::Eof()
{
    readFirst();
    return eof_;
}

FieldList& Recordset::Fields()
{
    readFirst();
    return fields_;
}

// Returns false once the reader is gone: exhausted, or dropped by AddNew or Update. Reaching the
// end releases the reader and with it the read position.
bool Recordset::fetch(std::vector<Value>& row)
{
    if (!reader_)
        return false;
    if (!reader_->step()) {
        reader_.reset();
        return false;
    }
    row.clear();
    for (int i = 0; i < reader_->columnCount(); ++i)
        row.push_back(reader_->column(i));
    return true;
}

void Recordset::MoveNext()
{
    // Opening already makes row 1 current, so a first MoveNext made before any look lands on row
    // 2.
    readFirst();
    advance();
}

void Recordset::advance()
{
    adding_ = false;
    std::vector<Value> row;
    // Read-ahead rows come first and are moved out by index, not erased; the reader supplies the
    // rest.
    if (next_ < ahead_.size())
        makeCurrent(std::move(ahead_[next_++]));
    else if (fetch(row))
        makeCurrent(std::move(row));
    else {
        eof_ = true;
        rowid_.reset();
    }
}

void Recordset::makeCurrent(std::vector<Value> row)
{
    std::size_t column = 0;
    // The key column must hold an integer, or std::get throws std::bad_variant_access.
    if (!table_.empty())
        rowid_ = std::get<std::int64_t>(row[column++]);
    original_.clear();
    for (Field& field : fields_.fields_) {
        field.Value = std::move(row[column++]);
        original_.push_back(field.Value);
    }
    eof_ = false;
}

void Recordset::AddNew()
{
    if (!connection_)
        throw Error(ErrorKind::Misuse, "the recordset is not open");
    if (!updatable_)
        throw Error(ErrorKind::ReadOnly, "the recordset is read-only");
    // A new row needs only the field names: the rows of the query are never read.
    firstPending_ = false;
    // Rows already in ahead_ stay, so a MoveNext after AddNew resumes from them.
    reader_.reset();
    for (Field& field : fields_.fields_)
        field.Value = std::monostate{};
    // Originals are all NULL, so only fields set to a non-NULL value count as changed. A field set
    // to NULL is left out and gets its column default.
    original_.assign(fields_.fields_.size(), std::monostate{});
    rowid_.reset();
    adding_ = true;
    eof_ = false;
}

void Recordset::Update()
{
    if (!connection_)
        throw Error(ErrorKind::Misuse, "the recordset is not open");
    if (!updatable_)
        throw Error(ErrorKind::ReadOnly, "the recordset is read-only");
    // An unread recordset reads its first row here so there is a current row.
    readFirst();
    if (eof_)
        throw Error(ErrorKind::Misuse, "there is no current row");
    // A write while the query still holds its read position would leave the write uncommitted
    // until that position is let go; the rows not yet read are given up instead.
    reader_.reset();

    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < fields_.fields_.size(); ++i)
        if (fields_.fields_[i].Value != original_[i])
            changed.push_back(i);

    if (adding_) {
        std::string sql = "INSERT INTO " + quoteIdentifier(table_);
        std::vector<Value> values;
        // A new row with nothing set takes every default.
        if (changed.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            std::string names, marks;
            for (std::size_t i : changed) {
                // Example: Name and City set gives INSERT INTO "T" ("Name", "City") VALUES (?, ?).
                names += (names.empty() ? "" : ", ") + quoteIdentifier(fields_.fields_[i].Name);
                marks += marks.empty() ? "?" : ", ?";
                values.push_back(fields_.fields_[i].Value);
            }
            sql += " (" + names + ") VALUES (" + marks + ")";
        }
        Statement insert(*connection_, sql);
        insert.bindAll(values);
        insert.run();
        rowid_ = connection_->driver().lastInsertId();
        adding_ = false;
    } else {
        // Nothing changed means no statement runs and original_ stays as it is.
        if (changed.empty())
            return;
        std::vector<FieldChange> changes;
        changes.reserve(changed.size());
        for (std::size_t i : changed)
            changes.push_back({fields_.fields_[i].Name, fields_.fields_[i].Value, original_[i]});
        // An existing row here always came from TableRows, since text queries are read-only, so
        // rowid_ holds the key read with it. On failure, original_ is kept unchanged.
        if (updateUnchanged(*connection_, table_, connection_->rowKey(table_), *rowid_, changes) == 0)
            throw Error(
                ErrorKind::Other,
                "Row cannot be located for updating. Some values may have been changed since it was last read.");
    }
    // The written values become the new originals, so a second Update writes only later changes.
    original_.clear();
    for (const Field& field : fields_.fields_)
        original_.push_back(field.Value);
}

void Recordset::Close()
{
    // The field names and table_ are kept, and a null connection_ lets Open run again. The
    // destructor relies on this too.
    reader_.reset();
    ahead_.clear();
    connection_ = nullptr;
    firstPending_ = false;
    eof_ = true;
    adding_ = false;
}

} // namespace db
