// The list of all students: one connection held for as long as the list is open, a copy of the
// student table as it was when the list was opened, and edited rows written back one at a time
// without overwriting a change someone else made meanwhile.
#pragma once

#include "db/Connection.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

// The student table's rows as read. A list of a hundred thousand students has a million
// values, so the text sits in one buffer with one end offset per value instead of a string
// object each; rows rewritten later are kept beside it, so that the bulk never moves.
class StudentRows {
public:
    const std::vector<std::string>& fields() const { return fields_; }
    std::size_t rowCount() const { return fields_.empty() ? 0 : ends_.size() / fields_.size(); }
    // Nothing for a field that holds no value (NULL).
    std::optional<std::string_view> value(std::size_t row, std::size_t field) const;

private:
    friend class StudentList;
    using Row = std::vector<std::optional<std::string>>;

    Row copyRow(std::size_t row) const;
    // A value as SQLite gives it: no text for NULL.
    void append(const char* text, std::size_t size);
    void finishLoading();

    std::vector<std::string> fields_;
    std::string text_;
    std::vector<std::uint32_t> ends_;
    std::vector<bool> nulls_;
    std::unordered_map<std::size_t, Row> rewritten_;
};

// A row's changed fields (by position in fields()) with the text typed for each.
using RowChanges = std::map<std::size_t, std::string>;

class StudentList {
public:
    // Opens the records file and reads every row and field of the student table. The connection
    // stays open until close(); after a failure nothing stays open and the list is empty.
    void open();
    // Lets go of the connection; the rows stay readable.
    void close();
    bool isOpen() const { return connection_.isOpen(); }

    const StudentRows& rows() const { return rows_; }
    // The ID field: it names the row and is never written.
    std::optional<std::size_t> idField() const { return idField_; }

    enum class Outcome {
        Written,
        // Someone else changed one of the fields since it was read: nothing was written, and
        // the row now holds what the file holds.
        ChangedMeanwhile,
        // The row is no longer in the file: nothing was written, and the row keeps what it held.
        GoneMeanwhile,
    };
    // One update of the changed fields, made only where the row still holds in the file what
    // was read. A failure (a value the file refuses) writes nothing; the row then holds what the
    // file holds.
    Outcome write(std::size_t row, const RowChanges& changes);

private:
    void readAll();
    std::int64_t idOf(std::size_t row) const;
    // Replaces the row with what the file holds now; false when the file no longer has it.
    bool reread(std::size_t row);

    db::Connection connection_;
    StudentRows rows_;
    std::optional<std::size_t> idField_;
};

} // namespace store
