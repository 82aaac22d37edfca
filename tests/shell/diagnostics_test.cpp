// What the administrator finds on standard error after a day of every action, working and
// failing, with every debug line on: a line for each failure that names the action, the file and
// the code, and never a password, a hash or anything typed.
#include "ScreenTest.h"
#include "StderrCapture.h"

#include "gui/Screens.h"
#include "store/ConnectionStrings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTableView>

#include <filesystem>

namespace {

using gui::ScreenId;

// Every entry holds this mark, so that none can hide in the output.
const QString mark = "Qx7";

// Shows the screen, then types each text into the line edit of that name. A name with no line edit
// on the screen is passed over, so that entry simply does nothing.
void fill(ScreenId id, std::initializer_list<std::pair<const char*, QString>> entries)
{
    gui::Screen* screen = gui::show(id);
    for (const auto& [name, text] : entries)
        if (auto* edit = screen->findChild<QLineEdit*>(name))
            edit->setText(text);
}

// Clicks the button on a screen that is already loaded, so each press follows a fill that brought
// the same screen up.
void press(ScreenId id, const char* button)
{
    test::click(gui::loadedScreen(id), button);
}

// Runs every action once, in a fixed order. Nearly every typed value carries the mark, so any
// entry echoed to standard error can be found by one search.
void everyAction()
{
    const QString password = "Pw-Sign-" + mark;
    const QString newPassword = "Pw-Reset-" + mark;
    const QString user = "Clerk-" + mark;
    // The password goes into two fields and the user name into two.
    fill(ScreenId::Form11, {{"Text1", user}, {"Text2", password}, {"Text3", password}, {"Text4", user}});
    press(ScreenId::Form11, "Command3");
    // A wrong password, so that the failing log-in path is run as well as the working one.
    fill(ScreenId::Form2, {{"Text1", user}, {"Text2", "Wrong-" + mark}});
    press(ScreenId::Form2, "Command2");
    fill(ScreenId::Form3, {{"Text1", user}, {"Text2", newPassword}, {"Text3", newPassword}});
    press(ScreenId::Form3, "Command1");
    fill(ScreenId::Form2, {{"Text1", user}, {"Text2", newPassword}});
    press(ScreenId::Form2, "Command2");

    fill(ScreenId::Form5,
         {{"Text1", "Name-" + mark},
          {"Text4", "0123-" + mark},
          {"Text5", "a@" + mark},
          {"Text6", "BSc-" + mark},
          {"Text8", "Street-" + mark}});
    press(ScreenId::Form5, "Command1");
    fill(ScreenId::Form6, {{"Text1", "1"}, {"Text2", "Course-" + mark}});
    auto* field = gui::loadedScreen(ScreenId::Form6)->findChild<QComboBox*>("Combo1");
    // The combo's text is set twice, first to a plain "Course" and then to a marked value, with
    // Command1 pressed after each.
    for (const QString& name : {QString("Course"), "Field-" + mark}) {
        field->setEditText(name);
        press(ScreenId::Form6, "Command1");
    }
    fill(ScreenId::Form8,
         {{"Text1", "Teacher-" + mark},
          {"Text2", "0456-" + mark},
          {"Text3", "t@" + mark},
          {"Text4", "Maths-" + mark},
          {"Text7", "Road-" + mark}});
    press(ScreenId::Form8, "Command1");

    // The guards let the same sequence run in the second pass, when the records file is gone and
    // the list may open empty or not open at all.
    if (gui::Screen* list = gui::show(ScreenId::Form7)) {
        auto* grid = list->findChild<QTableView*>("DataGrid1");
        // The row is made current before its cell is changed, so the edit belongs to that row.
        if (grid && grid->model()->rowCount() > 0) {
            grid->setCurrentIndex(grid->model()->index(0, 1));
            grid->model()->setData(grid->model()->index(0, 1), "Cell-" + mark);
        }
        gui::unload(ScreenId::Form7);
    }
    fill(ScreenId::Form9, {{"Text1", "1"}});
    press(ScreenId::Form9, "Command1");
    fill(ScreenId::Form10, {{"Text1", "1"}});
    press(ScreenId::Form10, "Command1");
    // Leaves no screen loaded, so the second pass starts the way the first one did.
    test::unloadAllScreens();
}

// Turns on every kestran debug category for the test's life, then clears the rules so later tests
// run with default filtering.
class Diagnostics : public test::ScreenTest {
protected:
    Diagnostics() { QLoggingCategory::setFilterRules("kestran.*.debug=true"); }
    ~Diagnostics() override { QLoggingCategory::setFilterRules(""); }
};

TEST_F(Diagnostics, EveryActionWorkingAndFailingLeavesNoSecretOrEntryAndEachFailureItsLine)
{
    // Capture starts before the first pass, so the text it collects covers both passes.
    test::StderrCapture captured;
    everyAction();
    // The stored hash is read while the file still exists, so the test can check later that no
    // part of it reached the output.
    const test::Rows accounts = records.rows("SELECT Password FROM users");
    // With the file removed, each action in the second pass fails on a missing file, and those
    // failures give the lines checked below.
    std::filesystem::remove(records.file());
    everyAction();
    const std::string err = captured.text();

    EXPECT_EQ(err.find(mark.toStdString()), std::string::npos) << err;
    EXPECT_EQ(err.find("$argon2"), std::string::npos) << err;
    ASSERT_EQ(accounts.size(), 1u);
    const std::string& hash = accounts[0][0];
    // The search uses only the text after the last '$', which is the encoded hash's final field.
    // If the text had no '$', npos + 1 would wrap to 0 and the whole value would be searched.
    EXPECT_EQ(err.find(hash.substr(hash.rfind('$') + 1)), std::string::npos) << "the hash itself";

    EXPECT_NE(err.find("kestran.store: opened "), std::string::npos) << "debug lines on, as asked";
    const std::string file = "file " + store::recordsFileName() + " (" + records.file().string() + ")";
    // Each action needs one full line with the failure kind, the file's name and path, and SQLite
    // code 14, which is SQLITE_CANTOPEN.
    for (const char* action : {"log in", "sign up", "reset password", "admit student", "update student",
                               "register teacher", "delete student", "delete teacher"}) {
        const std::string line =
            std::string("kestran.store: ") + action + " failed: missing file; " + file + "; SQLite code 14";
        EXPECT_NE(err.find(line), std::string::npos) << "no line for " << action << " in:\n" << err;
    }
}

} // namespace
