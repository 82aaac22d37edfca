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
    // The newest backup not dated after today.
    std::optional<std::filesystem::path> lastBackup;
};
// SQLite's integrity check, the three tables with every field the program uses, rows per table,
// IDs that are near the end of what the store can give, a records file that the folder's group
// (the office's) cannot read and write, and the backups: none, the newest older than two days,
// one dated after today, copies that stopped runs left.
CheckReport checkRecords(const std::filesystem::path& file);

// The fewest IDs that may be left to give before check calls a table's IDs near their end: far
// more than an office ever admits, so only a jump (an imported or typed ID) comes this close.
inline constexpr std::int64_t fewestIdsLeft = 1'000'000'000;

struct RestoreReport {
    // Where the file as it was is kept; empty when there was no file.
    std::filesystem::path keptAside;
    // What the restore found of restores that were stopped, and did with it.
    std::vector<std::string> notes;
};
// Puts the backup in the records file's place: the backup is checked first, nothing is done
// while another copy of the program is writing, and the file as it was is kept beside it. Only a
// file SQLite cannot read as a database is replaced whole, by a checked copy made beside it first;
// a restore that fails says so and leaves the file as it was. A records file made where there was
// none gets the folder's group and a new records file's mode. What stopped restores and backups
// left beside the file goes first: a copy a stopped restore kept aside is removed when the
// records still hold what it holds (that restore changed nothing), and otherwise kept under its
// finished name.
RestoreReport restoreBackup(const std::filesystem::path& file, const std::filesystem::path& backup);

enum class Records { Students, Teachers };

struct BinEntry {
    Records kind;
    // The ID as the bin holds it: a whole number, or the text or real number a file of another
    // layout gave the row; empty when it has none.
    std::string id;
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
// empty field. Binary data is refused, naming the row and field. The file is written whole or
// not at all (store::NewFile), with the records file's owner and mode and the folder's group; a
// csv that holds a database, or is the records file, is never replaced. Returns the number of
// rows written.
std::int64_t exportCsv(const std::filesystem::path& file, Records kind, const std::filesystem::path& csv);

// Adds every row of the CSV file in one transaction: a header row names the fields (ID may be
// left out or empty: the file then gives one), each further row gives their values. The whole
// file is refused, naming the line, at the first row that does not fit: an ID that is not a
// whole number from 1 to largestImportedId, a text with a NUL character or that is not UTF-8 by
// the standard's rules (no overlong forms, no surrogates, nothing above U+10FFFF). An apostrophe
// is taken off the front of a text only where export put it there: before =, +, -, @, a tab, a
// carriage return or another apostrophe. Returns the rows added.
// The largest ID an import gives a row: the most digits a spreadsheet keeps exactly (15), and
// so far below the largest the store holds that it can go on giving IDs after it for ever.
inline constexpr std::int64_t largestImportedId = 999'999'999'999'999;
std::int64_t importCsv(const std::filesystem::path& file, Records kind, const std::filesystem::path& csv);

} // namespace store
