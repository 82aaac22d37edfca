#include "store/StudentList.h"

#include "db/Error.h"
#include "db/Names.h"
#include "db/RowUpdate.h"
#include "db/Statement.h"
#include "store/ConnectionStrings.h"
#include "store/History.h"
#include "store/Schema.h"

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
        throw db::Error(db::ErrorKind::Refused, "a number of the list could not be read back");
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
        throw db::Error(db::ErrorKind::Refused, "the field holds binary data, which the list cannot change");
    }
    return std::monostate{};
}

} // namespace

// The student table as the list's statements have always spelled it: a file without it names it
// so in its description.
const ListedTable ListedTable::students{"Student", "list students", "save a student from the list",
                                        "the ID of a student is given by the records file and cannot be changed"};
const ListedTable ListedTable::teachers{schema::teacherTable, "list teachers", "save a teacher from the list",
                                        "the ID of a teacher is given by the records file and cannot be changed"};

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
    throw db::Error(db::ErrorKind::TooLong, "the student table is too large to list at once");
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
    const db::ActionName action(table_->opening);
    rows_ = StudentRows();
    idField_.reset();
    lost_ = false;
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
    db::Statement reader(connection_, "SELECT * FROM " + std::string(table_->table));
    const int columns = reader.columnCount();
    for (int i = 0; i < columns; ++i) {
        rows_.fields_.push_back(reader.columnName(i));
        if (db::sameName(rows_.fields_.back(), schema::idField))
            idField_ = static_cast<std::size_t>(i);
    }

    // Sized once from what the file tells, instead of growing as the rows come: the bytes it holds
    // bound the text (the IDs aside, which the file keeps as numbers), and the span of IDs bounds
    // the rows, unless many were deleted, when the bytes bound them better.
    const auto usedBytes = static_cast<std::size_t>(connection_.storedBytes());
    std::size_t rows = usedBytes / (static_cast<std::size_t>(columns) + 4);
    std::size_t idDigits = 20;
    try {
        const std::string key = connection_.rowKeySql(table_->table);
        db::Statement span(connection_, "SELECT max(" + key + "), min(" + key + ") FROM " + std::string(table_->table));
        if (span.step() && span.view(0).kind == Stored::Integer) {
            const std::int64_t highest = span.view(0).integer;
            const std::int64_t lowest = span.view(1).integer;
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

    // Each value goes from the provider's own text straight into the buffer, a row at a time: read
    // as a db::Value it would first be copied into a string of its own and freed again, which for a
    // million values takes half as long again as the reading itself.
    std::vector<db::ColumnValue> values(static_cast<std::size_t>(columns));
    Digits digits;
    while (reader.step()) {
        reader.row(values);
        for (const db::ColumnValue& value : values) {
            switch (value.kind) {
            case Stored::Text:
                rows_.append(Stored::Text, value.text.data(), value.text.size());
                break;
            case Stored::Integer: {
                const std::string_view text = integerText(value.integer, digits);
                rows_.append(Stored::Integer, text.data(), text.size());
                break;
            }
            case Stored::Real: {
                const std::string_view text = db::realText(value.real, digits);
                rows_.append(Stored::Real, text.data(), text.size());
                break;
            }
            case Stored::Blob:
                rows_.appendBlob(value.blobSize);
                break;
            case Stored::Null:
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
    lost_ = false;
}

db::Value StudentList::idOf(std::size_t row) const
{
    if (!idField_)
        throw db::Error(db::ErrorKind::MissingField, "no such column: ID");
    const Cell id = rows_.cell(row, *idField_);
    if (id.kind == Stored::Null || id.kind == Stored::Blob)
        throw db::Error(db::ErrorKind::Refused, "the row has no ID to be found by");
    return asStored(id);
}

StudentList::Outcome StudentList::write(std::size_t row, const RowChanges& changes)
{
    const db::ActionName action(table_->saving);
    if (changes.empty())
        return Outcome::Written;
    if (idField_ && changes.count(*idField_))
        throw db::Error(db::ErrorKind::Refused, table_->idRefused);

    // Each changed field must still hold what was read; the others may have changed meanwhile
    // and keep what they hold.
    std::vector<db::FieldChange> fieldChanges;
    fieldChanges.reserve(changes.size());
    for (const auto& [field, text] : changes)
        fieldChanges.push_back({rows_.fields_.at(field), text, asStored(rows_.cell(row, field))});
    const db::Value id = idOf(row);

    // A failure goes to the caller as it is: reading the row again to show what the file holds
    // would wait for a busy file a second time. The change and its history are one unit; each
    // field changed is a change of its own, to be undone on its own.
    const auto writeOnce = [&] {
        db::Transaction transaction(connection_);
        const bool done = db::updateUnchanged(connection_, table_->table, schema::idField, id, fieldChanges) > 0;
        const auto* number = std::get_if<std::int64_t>(&id);
        if (done && number && keepsHistory(connection_)) {
            const std::string at = utcNow();
            for (const db::FieldChange& change : fieldChanges)
                if (change.value != change.original)
                    writeChange(
                        connection_,
                        {.action = "edit",
                         .table = table_ == &ListedTable::teachers ? schema::teacherTable : schema::studentTable,
                         .rowId = *number,
                         .field = change.name,
                         .oldValue = encodeValue(change.original),
                         .newValue = encodeValue(change.value)},
                        at);
        }
        transaction.commit();
        return done;
    };
    // The list's connection stays open while the user works in it; a server restarted meanwhile
    // has dropped it, and with it any transaction it had begun. Connected again once, the edit is
    // written as typed; a commit lost on the way finds its fields already changed, and the row is
    // read again rather than written twice.
    if (lost_) {
        connection_.Open(ConnectionStringNoPersist);
        lost_ = false;
    }
    bool written = false;
    try {
        written = writeOnce();
    } catch (const db::Error& error) {
        if (error.kind() != db::ErrorKind::Unreachable || !connection_.onServer())
            throw;
        connection_.Close();
        lost_ = true;
        connection_.Open(ConnectionStringNoPersist);
        lost_ = false;
        written = writeOnce();
    }
    if (!written)
        return reread(row) ? Outcome::ChangedMeanwhile : Outcome::GoneMeanwhile;

    StudentRows::Row values = rows_.copyRow(row);
    for (const auto& [field, text] : changes)
        values[field] = StudentRows::StoredValue{Stored::Text, text, 0};
    rows_.rewritten_[row] = std::move(values);
    return Outcome::Written;
}

// A value read as the list keeps it: numbers in decimal, text as stored.
StudentRows::StoredValue StudentList::keptValue(const db::ColumnValue& value, db::NumberDigits& digits)
{
    switch (value.kind) {
    case Stored::Integer:
        return {Stored::Integer, std::string(integerText(value.integer, digits)), 0};
    case Stored::Real:
        return {Stored::Real, std::string(db::realText(value.real, digits)), 0};
    case Stored::Text:
        return {Stored::Text, std::string(value.text), 0};
    case Stored::Blob:
        return {Stored::Blob, {}, value.blobSize};
    case Stored::Null:
        break;
    }
    return {};
}

bool StudentList::reread(std::size_t row)
{
    std::string columns;
    for (const std::string& name : rows_.fields_)
        columns += (columns.empty() ? "" : ", ") + db::quoteIdentifier(name);
    db::Statement reader(connection_,
                         "SELECT " + columns + " FROM " + std::string(table_->table) + " WHERE " +
                             std::string(schema::idField) + " = ?");
    reader.bindAll({idOf(row)});
    if (!reader.step())
        return false;
    std::vector<db::ColumnValue> read(rows_.fields_.size());
    reader.row(read);
    StudentRows::Row values;
    values.reserve(read.size());
    Digits digits;
    for (const db::ColumnValue& value : read)
        values.push_back(keptValue(value, digits));
    rows_.rewritten_[row] = std::move(values);
    return true;
}

} // namespace store
