// An xlsx file read back as a spreadsheet reads it: its first sheet's cells (with their kind, their
// text and whether their font is bold) and whether its heading row is frozen. The file is a zip of
// XML; unzip (which lintian brings too) takes it apart and checks its checksums, and xmllint checks
// that every part is well-formed.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace test {

struct Cell {
    // "inlineStr" or "s" for text, "n" for a number, as the cell's t attribute says.
    std::string kind;
    std::string text;
    bool bold = false;
};

struct Workbook {
    // By reference, "A1", "F2".
    std::map<std::string, Cell> cells;
    bool headingFrozen = false;
    // Each column's width, by number from 1.
    std::map<int, double> widths;
};

// Fails the test (and gives what it could read) when the file is not a workbook.
Workbook readWorkbook(const std::filesystem::path& file);

} // namespace test
