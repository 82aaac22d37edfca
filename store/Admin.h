// What the administrator's tool does to a records file: check it, put a backup back in its
// place, put a deleted row back from its bin, and carry the students or teachers out to and in
// from a spreadsheet. Every failure is a std::runtime_error (a
// db::Error for the file's own refusals) whose text says what went wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace store {

struct CheckReport {
    // Empty when the file is sound: each entry is one problem, in words.
    std::vector<std::string> problems;
    // Rows per table (users, student, Teacher, student_bin, Teacher_bin), where readable.
    std::vector<std::pair<std::string, std::int64_t>> rows;
    std::optional<std::filesystem::path> lastBackup;
};
// SQLite's integrity check, the three tables with every field the program uses, rows per table,
// and the newest backup.
CheckReport checkRecords(const std::filesystem::path& file);

// Puts the backup in the records file's place: the backup is checked first, nothing is done
// while another copy of the program is writing, and the file as it was is kept beside it. Only a
// file SQLite cannot read as a database is replaced whole, by a checked copy made beside it first;
// a restore that fails says so and leaves the file as it was. Returns where the file as it was is
// kept (nothing when there was no file).
std::filesystem::path restoreBackup(const std::filesystem::path& file, const std::filesystem::path& backup);

enum class Records { Students, Teachers };

struct BinEntry {
    Records kind;
    std::int64_t id;
    std::string name;
    // UTC, as the bin keeps it.
    std::string deletedAt;
};
std::vector<BinEntry> binEntries(const std::filesystem::path& file);

enum class BinRestore { Restored, NotInBin, IdTaken };
// Puts the latest deleted row with that ID back with its own ID, and takes it out of the bin.
BinRestore restoreFromBin(const std::filesystem::path& file, Records kind, std::int64_t id);

// Every row, ID first, as CSV (RFC 4180, UTF-8): a header row of the field names, every field
// quoted, lines ended by CR LF. A text that a spreadsheet would take for a formula (it starts
// with =, +, -, @, a tab or a carriage return) or one that starts with an apostrophe gets an
// apostrophe before it, which the spreadsheet shows as text and import takes off again. A real
// is written as db::realText writes it, so that it reads back exactly; NULL is written as an
// empty field. Binary data is refused, naming the row and field. Returns the number of rows
// written.
std::int64_t exportCsv(const std::filesystem::path& file, Records kind, const std::filesystem::path& csv);

// Adds every row of the CSV file in one transaction: a header row names the fields (ID may be
// left out or empty: the file then gives one), each further row gives their values. The whole
// file is refused, naming the line, at the first row that does not fit. Returns the rows added.
std::int64_t importCsv(const std::filesystem::path& file, Records kind, const std::filesystem::path& csv);

} // namespace store
