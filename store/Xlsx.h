// Spreadsheets (xlsx) of records, for an office that opens its lists in Excel or Calc: a CSV file
// opened there loses leading zeros, long digit strings and anything that looks like a date or a
// number, and a spreadsheet's own file keeps each value as the cell it was written as.
#pragma once

#include "store/NewFile.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace store {

// A value or row a spreadsheet cannot hold; the message says why, naming the field.
struct NotForSpreadsheet : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A workbook of one sheet: a heading row of the field names, bold and frozen, then a row per
// record. Every value is a text cell, so that 07700900123, 00123 and 123456789012345678 stay as
// typed and 1/2 never becomes a date; the ID alone (the field named ID, when its value is a whole
// number a spreadsheet holds exactly) is a number, so that it sorts and sums as one. A text is
// never a formula in a text cell, so nothing is put before one. Columns are as wide as their
// longest value (within a limit); the text cells and the columns' own format are text, so that
// what the user types into the sheet later, over a value or beside it, stays text.
//
// The sheet's rows are deflated as they come into a private folder of the account's beside the
// target (a few rows in memory whatever the number); commit() then writes the workbook, its
// parts and that sheet, to the target through a NewFile, written whole or not at all, with the
// records file's owner, group and mode: it holds what the records file holds.
class XlsxWriter {
public:
    XlsxWriter(std::filesystem::path target, const std::vector<std::string>& fields,
               const std::filesystem::path& records);
    // Without a commit, nothing is left behind.
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // One value per field, UTF-8. A value longer than a cell holds (32 767 characters), with a NUL
    // character or with bytes that are not UTF-8, or a row past the sheet's last (1 048 576 rows in
    // all), is NotForSpreadsheet, and the row is not written: the next one takes its place.
    void writeRow(const std::vector<std::string>& values);
    void commit();

    // The rows a sheet holds besides its heading.
    static constexpr std::size_t mostRows = 1'048'575;

private:
    struct Book;
    std::unique_ptr<Book> book_;
};

} // namespace store
