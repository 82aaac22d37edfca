#include "store/StudentList.h"

#include "db/Error.h"
#include "db/Names.h"
#include "db/RowUpdate.h"
#include "db/Statement.h"
#include "store/ConnectionStrings.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

namespace store {

namespace {

std::optional<std::string> textOf(const db::Value& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    return db::toText(value);
}

} // namespace

std::optional<std::string_view> StudentRows::value(std::size_t row, std::size_t field) const
{
    if (!rewritten_.empty()) {
        if (const auto found = rewritten_.find(row); found != rewritten_.end()) {
            const std::optional<std::string>& value = found->second[field];
            return value ? std::optional<std::string_view>(*value) : std::nullopt;
        }
    }
    const std::size_t cell = row * fields_.size() + field;
    if (nulls_[cell])
        return std::nullopt;
    const std::size_t begin = cell == 0 ? 0 : ends_[cell - 1];
    return std::string_view(text_).substr(begin, ends_[cell] - begin);
}

StudentRows::Row StudentRows::copyRow(std::size_t row) const
{
    Row values;
    for (std::size_t field = 0; field < fields_.size(); ++field) {
        const auto value = this->value(row, field);
        values.push_back(value ? std::optional<std::string>(*value) : std::nullopt);
    }
    return values;
}

void StudentRows::append(const char* text, std::size_t size)
{
    nulls_.push_back(text == nullptr);
    if (text)
        text_.append(text, size);
    if (text_.size() > std::numeric_limits<std::uint32_t>::max())
        throw db::Error("the student table is too large to list at once", SQLITE_TOOBIG);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

void StudentRows::finishLoading()
{
    // Growth by doubling can leave up to half of each buffer unused, for as long as the list
    // is open.
    text_.shrink_to_fit();
    ends_.shrink_to_fit();
    nulls_.shrink_to_fit();
}

void StudentList::open()
{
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
    // Each value goes from SQLite's own text straight into the buffer: read as a db::Value it
    // would first be copied into a string of its own and freed again, which for a million values
    // takes half as long again as the reading itself.
    db::Statement reader(connection_.handle(), "SELECT * FROM Student");
    const int columns = reader.columnCount();
    for (int i = 0; i < columns; ++i) {
        rows_.fields_.push_back(reader.columnName(i));
        if (db::sameName(rows_.fields_.back(), "ID"))
            idField_ = static_cast<std::size_t>(i);
    }
    while (reader.step()) {
        for (int i = 0; i < columns; ++i) {
            const auto text = reader.columnText(i);
            rows_.append(text ? text->data() : nullptr, text ? text->size() : 0);
        }
    }
    rows_.finishLoading();
}

void StudentList::close()
{
    connection_.Close();
}

std::int64_t StudentList::idOf(std::size_t row) const
{
    if (!idField_)
        throw db::Error("no such column: ID", SQLITE_ERROR);
    const std::string_view text = rows_.value(row, *idField_).value_or("");
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size())
        throw db::Error("the row has no ID to be found by", SQLITE_MISMATCH);
    return id;
}

StudentList::Outcome StudentList::write(std::size_t row, const RowChanges& changes)
{
    if (changes.empty())
        return Outcome::Written;
    if (idField_ && changes.count(*idField_))
        throw db::Error("the ID of a student is given by the records file and cannot be changed", SQLITE_CONSTRAINT);

    // Each changed field must still hold what was read; the others may have changed meanwhile
    // and keep what they hold.
    std::vector<db::FieldChange> fieldChanges;
    for (const auto& [field, text] : changes) {
        const auto original = rows_.value(row, field);
        fieldChanges.push_back(
            {rows_.fields_.at(field), text, original ? db::Value(std::string(*original)) : db::Value()});
    }
    const std::int64_t id = idOf(row);

    std::int64_t written = 0;
    try {
        written = db::updateUnchanged(connection_, "Student", "ID", id, fieldChanges);
    } catch (const db::Error&) {
        try {
            reread(row);
        } catch (const db::Error&) {
            // The refusal is what the user is told; the row keeps what was read.
        }
        throw;
    }
    if (written == 0)
        return reread(row) ? Outcome::ChangedMeanwhile : Outcome::GoneMeanwhile;

    StudentRows::Row values = rows_.copyRow(row);
    for (const auto& [field, text] : changes)
        values[field] = text;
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
    StudentRows::Row values;
    for (int i = 0; i < reader.columnCount(); ++i)
        values.push_back(textOf(reader.column(i)));
    rows_.rewritten_[row] = std::move(values);
    return true;
}

} // namespace store
