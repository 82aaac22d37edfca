#include "store/StudentList.h"

#include "db/Error.h"
#include "db/Names.h"
#include "db/RowUpdate.h"
#include "db/Statement.h"
#include "store/ConnectionStrings.h"

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <limits>

namespace store {

namespace {

using Digits = db::NumberDigits;

std::string_view integerText(std::int64_t value, Digits& digits)
{
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

template <class Number>
Number parse(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw db::Error("a number of the list could not be read back", SQLITE_MISMATCH);
    return value;
}

// The value as the file stores it, to be compared with IS.
db::Value asStored(const Cell& cell)
{
    switch (cell.kind) {
    case Stored::Null:
        break;
    case Stored::Text:
        return std::string(cell.text);
    case Stored::Integer:
        return parse<std::int64_t>(cell.text);
    case Stored::Real:
        return parse<double>(cell.text);
    case Stored::Blob:
        throw db::Error("the field holds binary data, which the list cannot change", SQLITE_MISMATCH);
    }
    return std::monostate{};
}

std::int64_t single(sqlite3* handle, const char* sql)
{
    db::Statement query(handle, sql);
    return query.step() ? sqlite3_column_int64(query.handle(), 0) : 0;
}

} // namespace

Cell StudentRows::cell(std::size_t row, std::size_t field) const
{
    if (!rewritten_.empty()) {
        if (const auto found = rewritten_.find(row); found != rewritten_.end()) {
            const StoredValue& value = found->second[field];
            return Cell{value.kind, value.text, value.blobSize};
        }
    }
    const std::size_t cell = row * fields_.size() + field;
    const std::size_t begin = cell == 0 ? 0 : ends_[cell - 1];
    const std::string_view text(text_.data() + begin, ends_[cell] - begin);
    switch ((kinds_[cell / 32] >> (cell % 32 * 2)) & 3) {
    case 0:
        return Cell{Stored::Null, {}, 0};
    case 1:
        return Cell{Stored::Text, text, 0};
    case 2:
        return Cell{Stored::Integer, text, 0};
    default:
        break;
    }
    if (const auto blob = blobSizes_.find(cell); blob != blobSizes_.end())
        return Cell{Stored::Blob, {}, blob->second};
    return Cell{Stored::Real, text, 0};
}

StudentRows::Row StudentRows::copyRow(std::size_t row) const
{
    Row values;
    values.reserve(fields_.size());
    for (std::size_t field = 0; field < fields_.size(); ++field) {
        const Cell value = cell(row, field);
        values.push_back(StoredValue{value.kind, std::string(value.text), value.blobSize});
    }
    return values;
}

void StudentRows::reserve(std::size_t rows, std::size_t textBytes)
{
    const std::size_t values = rows * fields_.size();
    text_.reserve(textBytes);
    ends_.reserve(values);
    kinds_.reserve(values / 32 + 1);
}

void StudentRows::tooLarge()
{
    throw db::Error("the student table is too large to list at once", SQLITE_TOOBIG);
}

void StudentRows::appendBlob(std::size_t size)
{
    blobSizes_[ends_.size()] = size;
    append(Stored::Blob, nullptr, 0);
}

void StudentRows::finishLoading()
{
    // The room reserved from the file's size is an upper bound; what was not used goes back
    // without a copy.
    text_.trim();
    ends_.trim();
    kinds_.trim();
}

void StudentList::open()
{
    const db::ActionName action("list students");
    rows_ = StudentRows();
    idField_.reset();
    try {
        connection_.Open(ConnectionStringNoPersist);
        readAll();
    } catch (...) {
        connection_.Close();
        rows_ = StudentRows();
        idField_.reset();
        throw;
    }
}

void StudentList::readAll()
{
    sqlite3* handle = connection_.handle();
    db::Statement reader(handle, "SELECT * FROM Student");
    const int columns = reader.columnCount();
    for (int i = 0; i < columns; ++i) {
        rows_.fields_.push_back(reader.columnName(i));
        if (db::sameName(rows_.fields_.back(), "ID"))
            idField_ = static_cast<std::size_t>(i);
    }

    // Sized once from what the file tells, instead of growing as the rows come: the pages in use
    // bound the text (the IDs aside, which the file keeps as numbers), and the span of IDs bounds
    // the rows, unless many were deleted, when the pages bound them better.
    const auto usedBytes = static_cast<std::size_t>(
        std::max<std::int64_t>(0, single(handle, "PRAGMA page_count") - single(handle, "PRAGMA freelist_count")) *
        single(handle, "PRAGMA page_size"));
    std::size_t rows = usedBytes / (static_cast<std::size_t>(columns) + 4);
    std::size_t idDigits = 20;
    try {
        db::Statement span(handle, "SELECT max(rowid), min(rowid) FROM Student");
        if (span.step() && sqlite3_column_type(span.handle(), 0) != SQLITE_NULL) {
            const std::int64_t highest = sqlite3_column_int64(span.handle(), 0);
            const std::int64_t lowest = sqlite3_column_int64(span.handle(), 1);
            // In unsigned arithmetic: the span of two IDs far apart does not fit an int64.
            const std::uint64_t ids = static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest);
            if (ids < rows)
                rows = static_cast<std::size_t>(ids) + 1;
            Digits digits;
            idDigits = std::max(integerText(highest, digits).size(), integerText(lowest, digits).size());
        } else {
            rows = 0;
        }
    } catch (const db::Error&) {
        // A table without rowids, or a view (another tool's making): its pages alone size it.
    }
    rows_.reserve(rows, usedBytes + rows * idDigits);

    // Each value goes from SQLite's own text straight into the buffer: read as a db::Value it
    // would first be copied into a string of its own and freed again, which for a million values
    // takes half as long again as the reading itself.
    // One call of SQLite's for each value, with the mutex and error bookkeeping of each such call;
    // what is asked of the value after that costs next to nothing. The unprotected value this
    // gives is safe on this connection's one thread, read before the next step.
    sqlite3_stmt* statement = reader.handle();
    Digits digits;
    while (reader.step()) {
        for (int i = 0; i < columns; ++i) {
            sqlite3_value* value = sqlite3_column_value(statement, i);
            switch (sqlite3_value_type(value)) {
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
                if (!text)
                    throw db::Error("out of memory", SQLITE_NOMEM);
                rows_.append(Stored::Text, text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
                break;
            }
            case SQLITE_INTEGER: {
                const std::string_view text = integerText(sqlite3_value_int64(value), digits);
                rows_.append(Stored::Integer, text.data(), text.size());
                break;
            }
            case SQLITE_FLOAT: {
                const std::string_view text = db::realText(sqlite3_value_double(value), digits);
                rows_.append(Stored::Real, text.data(), text.size());
                break;
            }
            case SQLITE_BLOB:
                rows_.appendBlob(static_cast<std::size_t>(sqlite3_value_bytes(value)));
                break;
            default:
                rows_.append(Stored::Null, nullptr, 0);
                break;
            }
        }
    }
    rows_.finishLoading();
}

void StudentList::close()
{
    connection_.Close();
}

db::Value StudentList::idOf(std::size_t row) const
{
    if (!idField_)
        throw db::Error("no such column: ID", SQLITE_ERROR);
    const Cell id = rows_.cell(row, *idField_);
    if (id.kind == Stored::Null || id.kind == Stored::Blob)
        throw db::Error("the row has no ID to be found by", SQLITE_MISMATCH);
    return asStored(id);
}

StudentList::Outcome StudentList::write(std::size_t row, const RowChanges& changes)
{
    const db::ActionName action("save a student from the list");
    if (changes.empty())
        return Outcome::Written;
    if (idField_ && changes.count(*idField_))
        throw db::Error("the ID of a student is given by the records file and cannot be changed", SQLITE_CONSTRAINT);

    // Each changed field must still hold what was read; the others may have changed meanwhile
    // and keep what they hold.
    std::vector<db::FieldChange> fieldChanges;
    fieldChanges.reserve(changes.size());
    for (const auto& [field, text] : changes)
        fieldChanges.push_back({rows_.fields_.at(field), text, asStored(rows_.cell(row, field))});
    const db::Value id = idOf(row);

    // A failure goes to the caller as it is: reading the row again to show what the file holds
    // would wait for a busy file a second time.
    if (db::updateUnchanged(connection_, "Student", "ID", id, fieldChanges) == 0)
        return reread(row) ? Outcome::ChangedMeanwhile : Outcome::GoneMeanwhile;

    StudentRows::Row values = rows_.copyRow(row);
    for (const auto& [field, text] : changes)
        values[field] = StudentRows::StoredValue{Stored::Text, text, 0};
    rows_.rewritten_[row] = std::move(values);
    return Outcome::Written;
}

bool StudentList::reread(std::size_t row)
{
    std::string columns;
    for (const std::string& name : rows_.fields_)
        columns += (columns.empty() ? "" : ", ") + db::quoteIdentifier(name);
    db::Statement reader(connection_.handle(), "SELECT " + columns + " FROM Student WHERE ID = ?");
    reader.bindAll({idOf(row)});
    if (!reader.step())
        return false;
    sqlite3_stmt* statement = reader.handle();
    StudentRows::Row values;
    values.reserve(rows_.fields_.size());
    Digits digits;
    for (int i = 0; i < reader.columnCount(); ++i) {
        StudentRows::StoredValue value;
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
            value = {Stored::Integer, std::string(integerText(sqlite3_column_int64(statement, i), digits)), 0};
            break;
        case SQLITE_FLOAT:
            value = {Stored::Real, std::string(db::realText(sqlite3_column_double(statement, i), digits)), 0};
            break;
        case SQLITE_TEXT:
            value = {Stored::Text, std::string(*reader.columnText(i)), 0};
            break;
        case SQLITE_BLOB:
            value = {Stored::Blob, {}, static_cast<std::size_t>(sqlite3_column_bytes(statement, i))};
            break;
        default:
            break;
        }
        values.push_back(std::move(value));
    }
    rows_.rewritten_[row] = std::move(values);
    return true;
}

} // namespace store
