// The students or teachers carried out to a spreadsheet (CSV or xlsx) and taken in from one (CSV).
#pragma once

#include "upkeep/Records.h"

#include <cstdint>
#include <filesystem>

namespace upkeep {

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

// Every row, ID first, as a spreadsheet (store::XlsxWriter): every field but the ID a text cell,
// so that phone numbers and codes keep their leading zeros and long digit strings their digits.
// Written, refused and given its owner and mode as exportCsv's file is; binary data, a value longer
// than a cell holds or more rows than a sheet holds are refused, naming the row.
std::int64_t exportXlsx(const std::filesystem::path& file, Records kind, const std::filesystem::path& xlsx);

// The largest ID an import gives a row: the most digits a spreadsheet keeps exactly (15), and
// so far below the largest the store holds that it can go on giving IDs after it for ever.
inline constexpr std::int64_t largestImportedId = 999'999'999'999'999;

// Adds every row of the CSV file in one transaction, each checked and inserted as it is read, so
// that a file of any size takes no more memory than a row: a header row names the fields (ID may
// be left out or empty: the file then gives one), each further row gives their values. The whole
// file is refused, naming the line, at the first row that does not fit, and nothing is added: an
// ID that is not a whole number from 1 to largestImportedId, a text with a NUL character or that
// is not UTF-8 by the standard's rules (no overlong forms, no surrogates, nothing above
// U+10FFFF). An apostrophe is taken off the front of a text only where export put it there:
// before =, +, -, @, a tab, a carriage return or another apostrophe. Returns the rows added.
std::int64_t importCsv(const std::filesystem::path& file, Records kind, const std::filesystem::path& csv);

} // namespace upkeep
