// CSV files as spreadsheets read them (RFC 4180, UTF-8), written whole or not at all, and read
// back: the administrator's export and import and the list's export share them, so that every
// CSV file the programs make has one format.
#pragma once

#include "store/NewFile.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// A CSV file of records: a byte order mark (it tells a spreadsheet the text is UTF-8), a header
// row of the field names, then a row per record; every field quoted, lines ended by CR LF. A
// text that a spreadsheet would take for a formula (it starts with =, +, -, @, a tab or a carriage
// return) or one that starts with an apostrophe gets an apostrophe before it, which the
// spreadsheet shows as text and the import takes off again; a number (a decimal, negative or
// not, with or without an exponent) is never a formula and is written as it is.
//
// The file is written whole or not at all (store::NewFile); a stream (standard output) is written
// as the rows come.
class CsvWriter {
public:
    // A file of the user's, made as any new file of theirs is.
    CsvWriter(std::filesystem::path target, const std::vector<std::string>& fields);
    // A file that holds what the records file holds: its owner, group and mode are the records
    // file's from the start.
    CsvWriter(std::filesystem::path target, const std::vector<std::string>& fields,
              const std::filesystem::path& records);
    // A stream the caller keeps open, told in messages by its name ("standard output").
    CsvWriter(std::FILE* stream, std::string name, const std::vector<std::string>& fields);

    // One value per field, UTF-8.
    void writeRow(const std::vector<std::string>& values);
    void commit();

private:
    void header(const std::vector<std::string>& fields);
    void flush(std::size_t atLeast);

    std::optional<NewFile> file_;
    std::FILE* stream_ = nullptr;
    std::string streamName_;
    std::string pending_;
    std::string guarded_;
};

// One record of a CSV text, with the line it starts on.
struct CsvRecord {
    std::size_t line;
    std::vector<std::string> fields;
};

// CSV text read strictly as RFC 4180 has it, piece by piece: quoted fields may span lines,
// unquoted fields keep their spaces, and a stray quote is an error (std::runtime_error naming the
// line). Each record is handed on as soon as it is whole, with the line it starts on.
class CsvParser {
public:
    // Fields separated by that character: a comma, or the semicolon or tab a spreadsheet writes
    // where the comma is the decimal point.
    explicit CsvParser(char delimiter = ',');
    ~CsvParser();
    CsvParser(const CsvParser&) = delete;
    CsvParser& operator=(const CsvParser&) = delete;

    // Reads the next piece of the text; the records it completes are added to `done`.
    void read(std::string_view text, std::vector<CsvRecord>& done);
    // The end of the text: a quoted field never closed is an error; the last record is added.
    void finish(std::vector<CsvRecord>& done);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The records of a CSV text (without its byte order mark).
std::vector<CsvRecord> parseCsv(std::string_view text);

// The records of a CSV file (its byte order mark, if any, aside), read a block at a time, so that
// a file of any size takes no more memory than a block and its records.
class CsvFile {
public:
    // Throws std::runtime_error when the file cannot be read.
    explicit CsvFile(const std::filesystem::path& file, char delimiter = ',');
    // A stream the caller keeps open (standard input), told in messages by its name.
    CsvFile(std::FILE* stream, std::string name, char delimiter = ',');
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    // The next record; nothing at the end of the file. The record stays as it is until the next
    // call. Throws std::runtime_error naming the line, or the file when it cannot be read.
    const CsvRecord* next();

private:
    std::string name_;
    std::FILE* in_;
    bool owned_;
    CsvParser parser_;
    std::vector<CsvRecord> ready_;
    std::size_t taken_ = 0;
    std::string block_;
    bool started_ = false;
    bool ended_ = false;
};

} // namespace store
