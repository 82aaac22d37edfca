// The students or teachers carried out to a spreadsheet (CSV or xlsx) and taken in from one (CSV).
#pragma once

#include "upkeep/Records.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace upkeep {

// The name that stands for standard output (export) or standard input (import), as in most tools.
inline constexpr const char* standardStream = "-";

// Every row, ID first, as CSV (RFC 4180, UTF-8): a header row of the field names, every field
// quoted, lines ended by CR LF. A text that a spreadsheet would take for a formula (it starts
// with =, +, -, @, a tab or a carriage return) or one that starts with an apostrophe gets an
// apostrophe before it, which the spreadsheet shows as text and import takes off again. A real
// is written as db::realText writes it, so that it reads back exactly; NULL is written as an
// empty field. Binary data is refused, naming the row and field. The file is written whole or
// not at all (store::NewFile), with the records file's owner and mode and the folder's group; a
// csv that holds a database, or is the records file, is never replaced. Returns the number of
// rows written. A csv of standardStream is standard output, written as the rows come; its rows are
// read for binary data before the first is written, so that a refusal still writes nothing.
std::int64_t exportCsv(const std::filesystem::path& file, Records kind, const std::filesystem::path& csv);

// Every row, ID first, as a spreadsheet (store::XlsxWriter): every field but the ID a text cell,
// so that phone numbers and codes keep their leading zeros and long digit strings their digits.
// Written, refused and given its owner and mode as exportCsv's file is; binary data, a value longer
// than a cell holds or more rows than a sheet holds are refused, naming the row.
std::int64_t exportXlsx(const std::filesystem::path& file, Records kind, const std::filesystem::path& xlsx);

// The largest ID an import gives a row: the most digits a spreadsheet keeps exactly (15), and
// so far below the largest the store holds that it can go on giving IDs after it for ever.
inline constexpr std::int64_t largestImportedId = 999'999'999'999'999;

struct ImportOptions {
    // What separates the fields: a comma, or a semicolon or a tab.
    char delimiter = ',';
    // Everything is read, checked and reported as for the import, and nothing is added.
    bool dryRun = false;
    // Rows that look like someone on the records already, or like an earlier row of the file,
    // are added too rather than refused.
    bool allowDuplicates = false;
};

struct ImportReport {
    // Rows added (or, on a dry run or when refused, the rows the file holds).
    std::int64_t rows = 0;
    // Whether they were added: false on a dry run, and when likely duplicates refused the file.
    bool added = false;
    // The first few rows as they would be added: "line 2: Name "Asha", Father_name "Ravi", …".
    std::vector<std::string> preview;
    // Values a spreadsheet has likely changed on the way (a long number in scientific notation,
    // a date in a column that holds none, a number that lost its leading zero where the column's
    // others kept theirs), each with its line; the first few, and how many in all.
    std::vector<std::string> warnings;
    std::int64_t warningCount = 0;
    // Rows that look like a student or teacher on the records already (naming the ID), or like an
    // earlier row of the file (naming its line), as the admission asks about them; the first few,
    // and how many in all. Only looked for without allowDuplicates.
    std::vector<std::string> duplicates;
    std::int64_t duplicateCount = 0;
};

// A file whose header is one field holding another separator than the one it was read with: a
// spreadsheet saved it with semicolons or tabs between the fields.
struct OtherSeparator : std::runtime_error {
    OtherSeparator(const std::string& what, char found) : std::runtime_error(what), found(found) {}
    char found;
};

// Adds every row of the CSV file in one transaction, each checked and inserted as it is read, so
// that a file of any size takes no more memory than a few rows: a header row names the fields (ID
// may be left out or empty: the file then gives one), each further row gives their values. The
// whole file is refused, naming the line, at the first row that does not fit, and nothing is added:
// an ID that is not a whole number from 1 to largestImportedId, a text with a NUL character or
// that is not UTF-8 by the standard's rules (no overlong forms, no surrogates, nothing above
// U+10FFFF). An apostrophe is taken off the front of a text only where export put it there:
// before =, +, -, @, a tab, a carriage return or another apostrophe. A csv of standardStream is
// standard input (nothing can be read twice from it: a file of another separator is then not named).
//
// Unless options.allowDuplicates, each row is looked for on the records (through the indexes the
// admission uses, which the import makes where an older file lacks them) and among the rows before
// it: the same name and father's name, letter case and spaces aside, or the same mobile number,
// for a student; the same name or mobile number for a teacher. Any found, nothing is added; every
// one is counted and the first few named.
ImportReport importRecords(const std::filesystem::path& file, Records kind, const std::filesystem::path& csv,
                           const ImportOptions& options);

// importRecords with a comma between the fields: the rows added. Likely duplicates refuse the file
// (std::runtime_error naming the first).
std::int64_t importCsv(const std::filesystem::path& file, Records kind, const std::filesystem::path& csv);

} // namespace upkeep
