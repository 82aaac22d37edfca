// The deletion bin: a row deleted on either deletion screen is kept whole, with its ID, in the
// same transaction as it leaves its table.
#include "Boxes.h"
#include "ScreenTest.h"

#include "gui/Screens.h"

#include <QLineEdit>

#include <string>

namespace {

using test::Rows;

struct Screen {
    gui::ScreenId id;
    std::string table;
    std::string bin;
    // Every field but the ID, in the bin's order.
    std::string fields;
    // The second of them, which the rows leave NULL.
    std::string nullField;
};

void PrintTo(const Screen& screen, std::ostream* out)
{
    *out << screen.table;
}

const Screen screens[] = {
    {gui::ScreenId::Form9, "student", "student_bin",
     "Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, Duration, Address", "Father_name"},
    {gui::ScreenId::Form10, "Teacher", "Teacher_bin", "Name, Gender, Contact_no, Email_id, Field, Experience, Address",
     "Gender"},
};

class Bin : public test::ScreenTest, public ::testing::WithParamInterface<Screen> {
protected:
    Bin()
    {
        standIn(gui::ScreenId::Form4);
        const Screen& s = GetParam();
        // Awkward values, a NULL and a number among them: the bin keeps each as it was.
        for (const char* id : {"7", "12", "-5"})
            records.exec(
                "INSERT INTO " + s.table + " (ID, " + s.fields + ") SELECT " + id +
                ", 'O''Brien, \"Jr\"' || char(10) || 'line two', NULL, 42" +
                std::string(s.table == "student" ? ", 'e\u0301', '☺', 'x', 'y', 'z', 'w'" : ", 'a', 'b', 'c', 'd'"));
    }

    void remove(const QString& id)
    {
        gui::Screen* screen = gui::show(GetParam().id);
        test::type(screen, "Text1", id);
        boxes.clear();
        test::click(screen, "Command1");
    }
    Rows row(const std::string& table, const std::string& id) const
    {
        return records.rows("SELECT ID, " + GetParam().fields + ", typeof(" + GetParam().nullField + ") FROM " + table +
                            " WHERE ID = " + id);
    }
    Rows binRows() const { return records.rows("SELECT ID FROM " + GetParam().bin + " ORDER BY rowid"); }
};

TEST_P(Bin, ADeletedRowIsKeptWholeWithItsIdAndWhenItWent)
{
    const Rows before = row(GetParam().table, "12");
    ASSERT_EQ(before.size(), 1u);
    remove("12");
    ASSERT_EQ(boxes.boxes(), std::vector{test::deleted()});
    EXPECT_TRUE(row(GetParam().table, "12").empty());
    EXPECT_EQ(row(GetParam().bin, "12"), before);
    const Rows when = records.rows(
        "SELECT Deleted_at, unixepoch('now') - unixepoch(Deleted_at) BETWEEN 0 AND 60 FROM " + GetParam().bin);
    ASSERT_EQ(when.size(), 1u);
    EXPECT_EQ(when[0][0].size(), std::string("2026-01-31 23:59:59").size()) << when[0][0];
    EXPECT_EQ(when[0][1], "1") << "UTC, and now";

    // Put back by hand and deleted again: the bin keeps both deletions.
    records.exec("INSERT INTO " + GetParam().table + " SELECT ID, " + GetParam().fields + " FROM " + GetParam().bin);
    remove("12");
    remove("-5");
    EXPECT_EQ(binRows(), (Rows{{"12"}, {"12"}, {"-5"}}));
}

TEST_P(Bin, AnIdNoRowHasPutsNothingInTheBin)
{
    remove("8");
    const QString who = GetParam().table == "student" ? "student" : "teacher";
    EXPECT_EQ(boxes.boxes(), std::vector{test::box("No " + who + " has ID 8.", gui::BoxKind::Warning, "Not Found")});
    EXPECT_TRUE(binRows().empty());
}

// Neither half can happen without the other: a bin that refuses the row keeps the row in its
// table, and a table that refuses the deletion leaves the bin as it was.
TEST_P(Bin, TheBinAndTheDeletionAreOneTransaction)
{
    const Rows before = row(GetParam().table, "12");
    remove("7");
    records.exec("CREATE TRIGGER refuse BEFORE INSERT ON " + GetParam().bin +
                 " BEGIN SELECT RAISE(ABORT, 'the bin refuses'); END");
    remove("12");
    EXPECT_EQ(
        boxes.boxes(),
        std::vector{test::storeFailure("Error: ", store::FailureKind::Refused, "the bin refuses", "Database Error")});
    EXPECT_EQ(row(GetParam().table, "12"), before);

    records.exec("DROP TRIGGER refuse; CREATE TRIGGER refuse BEFORE DELETE ON " + GetParam().table +
                 " BEGIN SELECT RAISE(ABORT, 'the table refuses'); END");
    remove("12");
    EXPECT_EQ(
        boxes.boxes(),
        std::vector{test::storeFailure("Error: ", store::FailureKind::Refused, "the table refuses", "Database Error")});
    EXPECT_EQ(row(GetParam().table, "12"), before);
    EXPECT_EQ(binRows(), (Rows{{"7"}})) << "only the deletion that went through";
}

// A file made before the bins gets one at its first deletion; a table with a field of the
// office's own, or without one of ours, still has its rows kept whole.
TEST_P(Bin, AnOlderFileOrAnotherLayoutStillKeepsTheWholeRow)
{
    // A file made before there were bins.
    records.exec("DROP TABLE " + GetParam().bin);
    records.exec("ALTER TABLE " + GetParam().table + " ADD COLUMN Remarks TEXT; UPDATE " + GetParam().table +
                 " SET Remarks = 'kept too'; ALTER TABLE " + GetParam().table + " DROP COLUMN Address");
    remove("7");
    ASSERT_EQ(boxes.boxes(), std::vector{test::deleted()});
    EXPECT_EQ(records.rows("SELECT ID, Name, Remarks, Address FROM " + GetParam().bin),
              (Rows{{"7", "O'Brien, \"Jr\"\nline two", "kept too", "<null>"}}));
}

INSTANTIATE_TEST_SUITE_P(BothDeletionScreens, Bin, ::testing::ValuesIn(screens),
                         [](const auto& info) { return info.param.table; });

} // namespace
