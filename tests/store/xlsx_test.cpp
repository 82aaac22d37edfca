// The spreadsheet writer's own work: every value read back as it was written, whatever characters
// it holds, from a file whose parts are whole and well-formed XML; what a cell cannot hold refused,
// naming the field, without spoiling the rows around it.
#include "store/Xlsx.h"

#include "TempRecords.h"
#include "Workbook.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Appends `times` copies of the text, so zero or fewer gives an empty string. Built from a
// two-byte letter such as "é", 32767 copies make 65534 bytes but 32767 characters, which shows the
// cell limit is counted in characters.
std::string repeated(std::string_view text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// Each test gets its own temporary folder. file() names the same list.xlsx in it on every call, so
// a test that writes twice removes the first file before writing again.
class Workbook : public testing::Test {
protected:
    fs::path file() const { return fs::path(folder.path().toStdString()) / "list.xlsx"; }

    test::TempRecords records;
    QTemporaryDir folder;
    // These become the bold headings in row 1, so data row n lands in sheet row n+1, in columns A,
    // B and C.
    const std::vector<std::string> fields{"ID", "Name", "Address"};
};

TEST_F(Workbook, EveryValueReadsBackAsWrittenWhateverItsCharacters)
{
    const struct {
        const char* what;
        std::string value;
    } cases[] = {
        {"markup", "a & b < c > d \"e\" 'f' &amp; <t>x</t> ]]>"},
        {"control characters", "bell\x07 escape\x1b unit\x1f return\r delete\x7f"},
        {"tabs and line breaks inside", "a\tb\nc\r\nd"},
        {"a code as a spreadsheet writes one", "_x0041_"},
        {"codes in either case, side by side", "__x004a__X004A_x0041__x0041_"},
        {"what only looks like a code", "_x00_ _x12345 _xZZZZ_ x_ _x"},
        {"letters of other scripts", "Zoë Ñandú 山田太郎 देवनागरी 😀"},
        {"characters XML 1.0 cannot hold", "\xef\xbf\xbe and \xef\xbf\xbf"},
        {"spaces at either end", "  spaced  "},
        {"a line break at the end", "two lines\n"},
        {"a tab at the start", "\tindented"},
        {"the most a cell holds", std::string(32767, 'x')},
        {"the most a cell holds, in letters of two bytes", repeated("é", 32767)},
    };
    {
        // The braces end the writer before the file is read back.
        store::XlsxWriter writer(file(), fields, records.file());
        // Ids count from 1, so case k has id k and sits in row k+1.
        int id = 0;
        for (const auto& c : cases)
            writer.writeRow({std::to_string(++id), c.value, c.what});
        writer.commit();
    }
    const test::Workbook book = test::readWorkbook(file());
    // Row 1 is the heading. The first case is row 2, where column A must read "1".
    int row = 1;
    for (const auto& c : cases) {
        const std::string at = "B" + std::to_string(++row);
        ASSERT_TRUE(book.cells.contains(at)) << c.what;
        // Every value must come back as an inline string, including "_x0041_" and its kin. Those
        // must read back as the literal text, not as the characters the codes spell.
        EXPECT_EQ(book.cells.at(at).kind, "inlineStr") << c.what;
        EXPECT_EQ(book.cells.at(at).text, c.value) << c.what;
        EXPECT_EQ(book.cells.at("A" + std::to_string(row)).text, std::to_string(row - 1)) << c.what;
    }
    // Column 2 holds the 32767-character values, yet its width matches 60 characters, the same
    // figure the next test expects for its capped address column.
    EXPECT_EQ(book.widths.at(2), 60.7109375) << "the widest column is held to 60 characters";
}

TEST_F(Workbook, ManyRowsAreAllThereUnderTheirHeadingsAndAnEmptyTableIsItsHeadings)
{
    {
        store::XlsxWriter writer(file(), fields, records.file());
        // The address ends in id % 50 dots, so lengths vary. Id 49 gives 27 characters plus 49
        // dots, 76 in all, past the 60-character cap.
        for (int id = 1; id <= 5000; ++id)
            writer.writeRow({std::to_string(id), "Student " + std::to_string(id),
                             std::to_string(id) + " Long Street, Some Town, " + std::string(id % 50, '.')});
        writer.commit();
    }
    test::Workbook book = test::readWorkbook(file());
    EXPECT_TRUE(book.headingFrozen);
    // The first, a middle and the last student. Id n is in row n+1.
    for (const int id : {1, 2345, 5000}) {
        const std::string row = std::to_string(id + 1);
        // Ids are stored as numbers ("n"), not as text.
        EXPECT_EQ(book.cells.at("A" + row).kind, "n");
        EXPECT_EQ(book.cells.at("A" + row).text, std::to_string(id));
        EXPECT_EQ(book.cells.at("B" + row).text, "Student " + std::to_string(id));
    }
    // Three cells for each of the 5000 rows and the heading row make 15003, so no stray or empty
    // cells are written.
    EXPECT_EQ(book.cells.size(), 3u * 5001);
    // Widths as Excel stores them for 5, 13 and 60 characters (the headings' and the longest values').
    EXPECT_EQ(book.widths, (std::map<int, double>{{1, 5.7109375}, {2, 13.7109375}, {3, 60.7109375}}));

    // Past the 26th column the names go on AA, AB.
    std::vector<std::string> many;
    for (int i = 1; i <= 28; ++i)
        many.push_back("Field" + std::to_string(i));
    // Removed because file() is the same path the first writer used.
    fs::remove(file());
    {
        store::XlsxWriter writer(file(), many, records.file());
        // Committed with no rows: the book should hold the headings alone.
        writer.commit();
    }
    book = test::readWorkbook(file());
    EXPECT_TRUE(book.headingFrozen);
    // Only the 28 heading cells, one per field.
    EXPECT_EQ(book.cells.size(), 28u);
    EXPECT_EQ(book.cells.at("Z1").text, "Field26");
    EXPECT_EQ(book.cells.at("AB1").text, "Field28");
    EXPECT_TRUE(book.cells.at("AB1").bold);
    // A width is kept for each of the 28 columns even with no values under them.
    EXPECT_EQ(book.widths.size(), 28u);
}

TEST_F(Workbook, WhatACellCannotHoldIsRefusedByFieldAndTheRowsAroundItStayWhole)
{
    const struct {
        std::string value;
        const char* said;
    } cases[] = {
        {std::string("x\0y", 3), "the field Address holds a NUL character"},
        {std::string(32768, 'x'), "the field Address holds 32768 characters, more than the 32767"},
        {repeated("é", 32768), "the field Address holds 32768 characters, more than the 32767"},
        {"Latin-1 \xe9t\xe9", "the field Address holds bytes that are not UTF-8 text"},
        {"overlong \xc0\xaf", "the field Address holds bytes that are not UTF-8 text"},
        {"a surrogate \xed\xa0\x80", "the field Address holds bytes that are not UTF-8 text"},
        {"cut short \xe2\x82", "the field Address holds bytes that are not UTF-8 text"},
        {"past U+10FFFF \xf4\x90\x80\x80", "the field Address holds bytes that are not UTF-8 text"},
    };
    // A fresh file for each case, so each refusal is checked on its own.
    for (const auto& c : cases) {
        fs::remove(file());
        {
            store::XlsxWriter writer(file(), fields, records.file());
            writer.writeRow({"1", "Before", "Pune"});
            try {
                // The bad value is third, under the heading Address, which is the field name the
                // message must give.
                writer.writeRow({"2", "Refused", c.value});
                // Reached only if writeRow returns without throwing.
                ADD_FAILURE() << c.said << ": taken";
            } catch (const store::NotForSpreadsheet& refused) {
                // The expected words need only appear in the message, which may say more.
                EXPECT_NE(std::string(refused.what()).find(c.said), std::string::npos) << refused.what();
            }
            // The same writer goes on taking rows after a refusal.
            writer.writeRow({"3", "After", "Agra"});
            writer.commit();
        }
        const test::Workbook book = test::readWorkbook(file());
        EXPECT_EQ(book.cells.at("B2").text, "Before") << c.said;
        // Row "3" is expected in sheet row 3, not 4, so the refused row left no row behind.
        EXPECT_EQ(book.cells.at("B3").text, "After") << c.said << ": the next row takes the refused one's place";
        // The heading and two rows of three cells each make 9.
        EXPECT_EQ(book.cells.size(), 9u) << c.said << ": nothing of the refused row";
    }
}

} // namespace
