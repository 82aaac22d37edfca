// CSV files as spreadsheets read them (RFC 4180, UTF-8), written whole or not at all, and read
// back: the administrator's export and import and the list's export share them, so that every
// CSV file the programs make has one format.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// A CSV file of records: a byte order mark (it tells a spreadsheet the text is UTF-8), a header
// row of the field names, then a row per record; every field quoted, lines ended by CR LF. A
// text that a spreadsheet would take for a formula (it starts with =, +, -, @, a tab or a carriage
// return) or one that starts with an apostrophe gets an apostrophe before it, which the
// spreadsheet shows as text and the import takes off again; a field named ID holds numbers and
// is written as it is.
//
// The rows go to a file beside the target (its name with ".partial" added), which takes the
// target's place only at commit(): a failure or a cancelled export leaves no half-written file
// and any older file of that name as it was. Every failure is a std::runtime_error naming the
// file.
class CsvWriter {
public:
    CsvWriter(std::filesystem::path target, const std::vector<std::string>& fields);
    // Without a commit, the partial file is removed.
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // Where the rows go until the commit.
    const std::filesystem::path& partialPath() const { return partial_; }

    // One value per field, UTF-8.
    void writeRow(const std::vector<std::string>& values);
    void commit();

private:
    [[noreturn]] void cannotWrite() const;

    std::filesystem::path target_;
    std::filesystem::path partial_;
    std::ofstream out_;
    std::vector<bool> guarded_;
    std::string line_;
    bool committed_ = false;
};

// One record of a CSV text, with the line it starts on.
struct CsvRecord {
    std::size_t line;
    std::vector<std::string> fields;
};

// The records of a CSV text (without its byte order mark), strictly as RFC 4180 has them: quoted
// fields may span lines, unquoted fields keep their spaces, and a stray quote is an error. Throws
// std::runtime_error naming the line.
std::vector<CsvRecord> parseCsv(std::string_view text);

} // namespace store
