// The list of all students: one connection held for as long as the list is open, a copy of the
// student table as it was when the list was opened, and edited rows written back one at a time
// without overwriting a change someone else made meanwhile.
#pragma once

#include "db/Connection.h"
#include "db/Driver.h"
#include "db/Value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace store {

// How the records hold a value (db::Stored).
using Stored = db::Stored;

// One value of the list as read.
struct Cell {
    Stored kind = Stored::Null;
    // Text: the bytes as stored, whether or not they are valid UTF-8. Integer and Real: in
    // decimal, a real as the shortest text that reads back as the same number. Null and Blob:
    // empty.
    std::string_view text;
    // Blob: its length in bytes.
    std::size_t blobSize = 0;
};

// Plain values in one block from malloc, grown and trimmed with realloc: for a large block
// (glibc serves those with mmap) realloc maps the pages anew instead of copying them, so reading
// a table of a million rows never holds two copies of it, as a std::vector growing by doubling
// and then shrunk to fit does.
template <class T>
class PlainArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PlainArray() = default;
    ~PlainArray() { std::free(data_); }
    PlainArray(PlainArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {
    }
    PlainArray& operator=(PlainArray&& other) noexcept
    {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    PlainArray(const PlainArray&) = delete;
    PlainArray& operator=(const PlainArray&) = delete;

    std::size_t size() const { return size_; }
    const T* data() const { return data_; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& operator[](std::size_t i) { return data_[i]; }

    void reserve(std::size_t capacity);
    void push_back(T value)
    {
        if (size_ == capacity_)
            grow(size_ + 1);
        data_[size_++] = value;
    }
    void append(const T* values, std::size_t count);
    // Gives back what was reserved and not used.
    void trim();

private:
    void grow(std::size_t atLeast) { reserve(std::max(atLeast, capacity_ + capacity_ / 2 + 16)); }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

template <class T>
void PlainArray<T>::reserve(std::size_t capacity)
{
    if (capacity <= capacity_)
        return;
    void* grown = std::realloc(data_, capacity * sizeof(T));
    if (!grown)
        throw std::bad_alloc();
    data_ = static_cast<T*>(grown);
    capacity_ = capacity;
}

template <class T>
void PlainArray<T>::append(const T* values, std::size_t count)
{
    if (count == 0)
        return;
    if (capacity_ - size_ < count)
        grow(size_ + count);
    std::memcpy(data_ + size_, values, count * sizeof(T));
    size_ += count;
}

template <class T>
void PlainArray<T>::trim()
{
    if (size_ == capacity_)
        return;
    if (size_ == 0) {
        std::free(data_);
        data_ = nullptr;
    } else if (void* trimmed = std::realloc(data_, size_ * sizeof(T))) {
        data_ = static_cast<T*>(trimmed);
    } else {
        return;
    }
    capacity_ = size_;
}

// The student table's rows as read. A list of a hundred thousand students has a million
// values, so the text sits in one buffer with one end offset per value instead of a string
// object each, and how each value is stored takes two bits; rows rewritten later are kept beside
// it, so that the bulk never moves.
class StudentRows {
public:
    const std::vector<std::string>& fields() const { return fields_; }
    std::size_t rowCount() const { return fields_.empty() ? 0 : ends_.size() / fields_.size(); }
    Cell cell(std::size_t row, std::size_t field) const;
    // The text of every value as read, rows rewritten since aside.
    std::size_t textBytes() const { return text_.size(); }

private:
    friend class StudentList;
    struct StoredValue {
        Stored kind = Stored::Null;
        std::string text;
        std::size_t blobSize = 0;
    };
    using Row = std::vector<StoredValue>;

    // Room for about this many rows and bytes of text, as the file's size and highest ID tell.
    void reserve(std::size_t rows, std::size_t textBytes);
    // Called for each of ten million values: inline, and nothing in it that need not be.
    void append(Stored kind, const char* text, std::size_t size)
    {
        const std::size_t cell = ends_.size();
        if (cell % 32 == 0)
            kinds_.push_back(0);
        kinds_[cell / 32] |= kindCode(kind) << (cell % 32 * 2);
        text_.append(text, size);
        if (text_.size() > std::numeric_limits<std::uint32_t>::max())
            tooLarge();
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
    void appendBlob(std::size_t size);
    [[noreturn]] static void tooLarge();
    static constexpr std::uint64_t kindCode(Stored kind)
    {
        switch (kind) {
        case Stored::Null:
            return 0;
        case Stored::Text:
            return 1;
        case Stored::Integer:
            return 2;
        case Stored::Real:
        case Stored::Blob:
            break;
        }
        return 3;
    }
    void finishLoading();
    Row copyRow(std::size_t row) const;

    std::vector<std::string> fields_;
    PlainArray<char> text_;
    PlainArray<std::uint32_t> ends_;
    // Two bits a value, the Stored kinds in order except that 3 stands for Real and Blob alike;
    // the few blobs are told apart by their sizes below.
    PlainArray<std::uint64_t> kinds_;
    std::unordered_map<std::size_t, std::size_t> blobSizes_;
    std::unordered_map<std::size_t, Row> rewritten_;
};

// A row's changed fields (by position in fields()) with the text typed for each (UTF-8).
using RowChanges = std::map<std::size_t, std::string>;

// The table a list shows, and the words its failures name the actions with: the students', or
// the teachers', whose list is the same.
struct ListedTable {
    std::string_view table;
    const char* opening;
    const char* saving;
    const char* idRefused;

    static const ListedTable students;
    static const ListedTable teachers;
};

class StudentList {
public:
    explicit StudentList(const ListedTable& table = ListedTable::students) : table_(&table) {}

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
    // One update of the changed fields, made only where each of them still holds in the file
    // what was read, compared as the file stores it (IS). A failure (a busy file, a value the
    // file refuses) writes nothing, leaves the row as it was, and waits for a busy file no longer
    // than the one statement did.
    Outcome write(std::size_t row, const RowChanges& changes);
    // Reads the row again, after a change made to it elsewhere (an undo); false when the file no
    // longer has it, and the row keeps what it held.
    bool refresh(std::size_t row) { return reread(row); }

private:
    void readAll();
    db::Value idOf(std::size_t row) const;
    // Replaces the row with what the file holds now; false when the file no longer has it.
    bool reread(std::size_t row);
    static StudentRows::StoredValue keptValue(const db::ColumnValue& value, db::NumberDigits& digits);

    const ListedTable* table_;
    db::Connection connection_;
    // The server dropped the connection and it could not be made again yet: the next write tries.
    bool lost_ = false;
    StudentRows rows_;
    std::optional<std::size_t> idField_;
};

} // namespace store
