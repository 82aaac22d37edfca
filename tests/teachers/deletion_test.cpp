// The teacher deletion screen: which ID entries name a row, what is deleted, and how a records
// file that refuses the deletion is reported.
#include "Boxes.h"
#include "ScreenTest.h"

#include "db/Connection.h"
#include "gui/Screens.h"
#include "teachers/Form10.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>

namespace {

using test::box;
using test::Rows;

// Four teachers whose IDs let an entry name a row in plain, padded, signed or large form.
class Deletion : public test::ScreenTest {
protected:
    Deletion()
    {
        // The main menu belongs to another folder; a plain screen in its slot shows where "Back"
        // leads.
        standIn(gui::ScreenId::Form4);
        // The IDs are given explicitly because the cases below refer to them by number.
        records.exec("INSERT INTO Teacher (ID, Name) VALUES (5, 'Five'), (7, 'Seven'), (12, 'Twelve'), "
                     "(40000, 'Forty thousand')");
    }

    Form10* open() { return test::open<Form10>(gui::ScreenId::Form10); }
    // The remaining IDs in ascending order, in the same shape as kAll.
    Rows ids() const { return records.rows("SELECT ID FROM Teacher ORDER BY ID"); }
    // The two boxes the table of cases refers to by the words "success" and "refused".
    static test::Box success() { return test::deleted(); }
    static test::Box warning() { return test::noTeacherId; }
};

TEST_F(Deletion, OpensWithTheFocusInTheIdEntry)
{
    Form10* form = open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Form10");
    EXPECT_EQ(form->focusWidget(), form->findChild<QWidget*>("Text1"));
    EXPECT_EQ(test::control<QLabel>(form, "Label1")->x(), -40) << "the title starts left of the window";
    // 2147483647 is the largest int, so the entry has no length limit a user could reach.
    EXPECT_EQ(test::control<QLineEdit>(form, "Text1")->maxLength(), 2147483647);
}

// What the screen says to an entry: "success" once a row went, "No teacher has ID ..." when no
// row has the ID the entry names, the warning when it names none.
struct IdCase {
    // The text typed into the ID entry before Delete is clicked.
    const char* entry;
    // "success", "refused", or else the exact prompt of the Not Found warning.
    const char* told;
    // The IDs expected to remain after the click.
    Rows left;
};

// Failure messages show a case by its entry alone, quoted so that an entry of spaces can still be
// seen.
void PrintTo(const IdCase& c, std::ostream* out)
{
    *out << '"' << c.entry << '"';
}

class IdEntry : public Deletion, public ::testing::WithParamInterface<IdCase> {};

// A deletion empties the entry; a refused entry or an ID no row has keeps its text and touches
// nothing.
TEST_P(IdEntry, DeletesExactlyTheRowItNames)
{
    Form10* form = open();
    test::type(form, "Text1", GetParam().entry);

    test::click(form, "Command1");

    EXPECT_EQ(ids(), GetParam().left);
    const QString entryAfter = test::control<QLineEdit>(form, "Text1")->text();
    const QString told = GetParam().told;
    if (told == "success") {
        EXPECT_EQ(boxes.boxes(), std::vector{success()});
        EXPECT_EQ(entryAfter, "");
    } else if (told == "refused") {
        EXPECT_EQ(boxes.boxes(), std::vector{warning()});
        EXPECT_EQ(entryAfter, GetParam().entry);
    } else {
        EXPECT_EQ(boxes.boxes(), std::vector{box(told, gui::BoxKind::Warning, "Not Found")});
        EXPECT_EQ(entryAfter, GetParam().entry);
    }
    // Each click must raise exactly one box, and no connection may be open while that box is
    // shown.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes().front().openConnections, 0);
}

// The table as the fixture leaves it, the result when nothing is deleted.
const Rows kAll{{"5"}, {"7"}, {"12"}, {"40000"}};

// Only plain spaces are trimmed: " 12 " deletes 12, while "\t7" and "7\n" are refused. "007" and "
// +7 " both delete 7. "-5" is read as a number that no row has, so it is Not Found, whereas "0" is
// refused. A value beyond 64 bits is refused.
INSTANTIATE_TEST_SUITE_P(
    Ids, IdEntry,
    ::testing::Values(IdCase{"", "refused", kAll}, IdCase{"   ", "refused", kAll}, IdCase{"0", "refused", kAll},
                      IdCase{"-5", "No teacher has ID -5.", kAll}, IdCase{"8", "No teacher has ID 8.", kAll},
                      IdCase{" 12 ", "success", {{"5"}, {"7"}, {"40000"}}},
                      IdCase{"007", "success", {{"5"}, {"12"}, {"40000"}}},
                      IdCase{"40000", "success", {{"5"}, {"7"}, {"12"}}}, IdCase{"12abc", "refused", kAll},
                      IdCase{"1.5", "refused", kAll}, IdCase{"99999999999999999999", "refused", kAll},
                      IdCase{"+-7", "refused", kAll}, IdCase{"--7", "refused", kAll}, IdCase{"+ 7", "refused", kAll},
                      IdCase{"\t7", "refused", kAll}, IdCase{"7\n", "refused", kAll},
                      IdCase{" +7 ", "success", {{"5"}, {"12"}, {"40000"}}}),
    [](const ::testing::TestParamInfo<IdCase>& info) { return test::caseName(info.index, info.param.entry); });

// "8" is Not Found and the first "7" deletes row 7. The second "7" then finds no row, so the entry
// keeps its text rather than being emptied.
TEST_F(Deletion, AnIdNoTeacherHasIsNotFoundAndTheSameIdTwiceDeletesOnce)
{
    Form10* form = open();
    for (const char* entry : {"8", "7", "7"}) {
        test::type(form, "Text1", entry);
        test::click(form, "Command1");
    }
    EXPECT_EQ(boxes.boxes(),
              std::vector({box("No teacher has ID 8.", gui::BoxKind::Warning, "Not Found"), success(),
                           box("No teacher has ID 7.", gui::BoxKind::Warning, "Not Found")}));
    EXPECT_EQ(ids(), (Rows{{"5"}, {"12"}, {"40000"}}));
    EXPECT_EQ(test::control<QLineEdit>(form, "Text1")->text(), "7");
}

// The table is dropped before the screen opens. The click reports the missing table, leaves no
// connection open and keeps the entry for another try.
TEST_F(Deletion, AFileWithoutTheTableIsReported)
{
    records.exec("DROP TABLE Teacher");
    Form10* form = open();
    test::type(form, "Text1", "7");

    test::click(form, "Command1");

    EXPECT_EQ(boxes.boxes(),
              std::vector{test::storeFailure("Error: ", store::FailureKind::MissingTable, "no such table: teacher",
                                             "Database Error")});
    EXPECT_EQ(db::Connection::openCount(), 0);
    EXPECT_EQ(test::control<QLineEdit>(form, "Text1")->text(), "7");
}

TEST_F(Deletion, AMissingFileIsReported)
{
    std::filesystem::remove(records.file());
    Form10* form = open();
    test::type(form, "Text1", "7");

    test::click(form, "Command1");

    EXPECT_EQ(boxes.boxes(),
              std::vector{test::storeFailure("Error: ", store::FailureKind::MissingFile, "unable to open database file",
                                             "Database Error")});
    EXPECT_EQ(db::Connection::openCount(), 0);
    // The failed open must leave no new file where the records file was.
    EXPECT_FALSE(std::filesystem::exists(records.file())) << "the program creates no file";
}

TEST_F(Deletion, BackUnloadsItAndTheNextVisitStartsEmpty)
{
    Form10* form = open();
    test::type(form, "Text1", "7");

    test::click(form, "Command2");

    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form10), nullptr);
    ASSERT_NE(gui::loadedScreen(gui::ScreenId::Form4), nullptr);
    EXPECT_TRUE(gui::loadedScreen(gui::ScreenId::Form4)->isVisible());
    EXPECT_EQ(ids(), kAll);
    // Runs the unloaded form's pending deferred deletion, so the empty entry below comes from a
    // new screen and not from the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(test::control<QLineEdit>(open(), "Text1")->text(), "");
}

} // namespace
