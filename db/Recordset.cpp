#include "db/Recordset.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <regex>

namespace db {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

[[noreturn]] void noSuchColumn(std::string_view name)
{
    throw Error("no such column: " + std::string(name), SQLITE_ERROR);
}

} // namespace

Field& FieldList::Item(std::string_view name)
{
    for (Field& field : fields_)
        if (equalsNoCase(field.Name, name))
            return field;
    noSuchColumn(name);
}

const Field& FieldList::Item(std::string_view name) const
{
    for (const Field& field : fields_)
        if (equalsNoCase(field.Name, name))
            return field;
    noSuchColumn(name);
}

Recordset::Recordset() = default;

Recordset::~Recordset()
{
    Close();
}

void Recordset::Open(std::string_view source, Connection& activeConnection, int cursorType, int lockType, int,
                     const std::vector<Value>& parameters)
{
    if (connection_)
        throw Error("the recordset is already open", SQLITE_MISUSE);
    if (cursorType != adOpenUnspecified)
        CursorType = cursorType;
    if (lockType != adLockUnspecified)
        LockType = lockType;
    updatable_ = LockType != adLockReadOnly;

    std::string sql(source);
    if (updatable_) {
        static const std::regex wholeTable(R"(^\s*select\s+\*\s+from\s+("?)(\w+)\1)", std::regex::icase);
        std::smatch match;
        if (!std::regex_search(sql, match, wholeTable))
            throw Error("only a query of one whole table can be written back", SQLITE_MISUSE);
        table_ = match[2];
        // The rowid rides along as a hidden first column.
        const auto star = sql.find('*');
        sql.replace(star, 1, "rowid, *");
    }

    auto reader = std::make_unique<Statement>(activeConnection.handle(), sql);
    reader->bindAll(parameters);
    connection_ = &activeConnection;
    reader_ = std::move(reader);
    ahead_.clear();
    next_ = 0;
    fields_.fields_.clear();
    for (int i = updatable_ ? 1 : 0; i < reader_->columnCount(); ++i)
        fields_.fields_.push_back({reader_->columnName(i), std::monostate{}});
    try {
        if (CursorType == adOpenStatic) {
            std::vector<Value> row;
            while (fetch(row))
                ahead_.push_back(std::move(row));
        }
        MoveNext();
    } catch (...) {
        Close();
        throw;
    }
}

bool Recordset::fetch(std::vector<Value>& row)
{
    if (!reader_)
        return false;
    if (!reader_->step()) {
        stopReading();
        return false;
    }
    row.clear();
    for (int i = 0; i < reader_->columnCount(); ++i)
        row.push_back(reader_->column(i));
    return true;
}

void Recordset::MoveNext()
{
    adding_ = false;
    std::vector<Value> row;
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
    if (updatable_)
        rowid_ = std::get<std::int64_t>(row[column++]);
    original_.clear();
    for (Field& field : fields_.fields_) {
        field.Value = std::move(row[column++]);
        original_.push_back(field.Value);
    }
    eof_ = false;
}

void Recordset::stopReading()
{
    reader_.reset();
}

void Recordset::AddNew()
{
    if (!connection_)
        throw Error("the recordset is not open", SQLITE_MISUSE);
    if (!updatable_)
        throw Error("the recordset is read-only", SQLITE_READONLY);
    stopReading();
    for (Field& field : fields_.fields_)
        field.Value = std::monostate{};
    original_.assign(fields_.fields_.size(), std::monostate{});
    rowid_.reset();
    adding_ = true;
    eof_ = false;
}

void Recordset::Update()
{
    if (!connection_)
        throw Error("the recordset is not open", SQLITE_MISUSE);
    if (!updatable_)
        throw Error("the recordset is read-only", SQLITE_READONLY);
    if (eof_)
        throw Error("there is no current row", SQLITE_MISUSE);
    // A write while the query still holds its read position would leave the write uncommitted
    // until that position is let go; the rows not yet read are given up instead.
    stopReading();

    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < fields_.fields_.size(); ++i)
        if (fields_.fields_[i].Value != original_[i])
            changed.push_back(i);

    sqlite3* db = connection_->handle();
    if (adding_) {
        std::string sql = "INSERT INTO " + quoteIdentifier(table_);
        std::vector<Value> values;
        if (changed.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            std::string names, marks;
            for (std::size_t i : changed) {
                names += (names.empty() ? "" : ", ") + quoteIdentifier(fields_.fields_[i].Name);
                marks += marks.empty() ? "?" : ", ?";
                values.push_back(fields_.fields_[i].Value);
            }
            sql += " (" + names + ") VALUES (" + marks + ")";
        }
        Statement insert(db, sql);
        insert.bindAll(values);
        insert.run();
        rowid_ = sqlite3_last_insert_rowid(db);
        adding_ = false;
    } else {
        if (changed.empty())
            return;
        std::string sets, checks;
        std::vector<Value> values, originals;
        for (std::size_t i : changed) {
            const std::string name = quoteIdentifier(fields_.fields_[i].Name);
            sets += (sets.empty() ? "" : ", ") + name + " = ?";
            checks += " AND " + name + " IS ?";
            values.push_back(fields_.fields_[i].Value);
            originals.push_back(original_[i]);
        }
        values.push_back(*rowid_);
        values.insert(values.end(), originals.begin(), originals.end());
        Statement update(db, "UPDATE " + quoteIdentifier(table_) + " SET " + sets + " WHERE rowid = ?" + checks);
        update.bindAll(values);
        update.run();
        if (sqlite3_changes(db) == 0)
            throw Error("Row cannot be located for updating. Some values may have been changed since it was last read.",
                        SQLITE_ABORT);
    }
    original_.clear();
    for (const Field& field : fields_.fields_)
        original_.push_back(field.Value);
}

void Recordset::Close()
{
    reader_.reset();
    ahead_.clear();
    connection_ = nullptr;
    eof_ = true;
    adding_ = false;
}

} // namespace db
