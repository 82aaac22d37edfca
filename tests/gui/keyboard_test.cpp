// Filling a screen by keyboard alone, as an office worker does: the focus starts in the first
// entry, each value is typed and Tab goes on to the next entry down, then to the buttons, the
// screen's own action first. What was typed lands where it was meant to, and a space typed in an
// entry never presses a button.
#include "Boxes.h"
#include "ScreenTest.h"

#include "gui/Screens.h"
#include "store/Accounts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

using gui::ScreenId;

// One entry as the user fills it: the control Tab brings the focus to, and the keys typed there.
struct Typed {
    const char* control;
    QString keys;
};

struct KeyboardCase {
    ScreenId id;
    const char* name;
    // Top to bottom, left to right on one line.
    std::vector<Typed> entries;
    // The screen's own action first, then the way back.
    std::vector<const char*> buttons;
    // What the records file holds once the first button was pressed with the space bar.
    std::function<void(const test::TempRecords&)> check;
};

void PrintTo(const KeyboardCase& c, std::ostream* out)
{
    *out << c.name;
}

bool logsIn(const std::string& userName, const std::string& password)
{
    bool accepted = false;
    store::logIn(userName, password, [&accepted](bool verdict) { accepted = verdict; });
    return accepted;
}

const KeyboardCase keyboardCases[] = {
    {ScreenId::Form2,
     "Login",
     {{"Text1", "clerk"}, {"Text2", "pass word"}},
     {"Command2", "Command3", "Command1"},
     [](const test::TempRecords&) { EXPECT_NE(gui::loadedScreen(ScreenId::Form4), nullptr) << "no menu"; }},
    {ScreenId::Form11,
     "SignUp",
     {{"Text4", "Ann Lee"}, {"Text1", "ann"}, {"Text2", "se cret"}},
     {"Command3", "Command1"},
     [](const test::TempRecords&) {
         EXPECT_TRUE(logsIn("ann", "se cret"));
         EXPECT_FALSE(logsIn("Ann Lee", "ann"));
     }},
    {ScreenId::Form3,
     "PasswordReset",
     {{"Text1", "clerk"}, {"Text2", "new word"}, {"Text3", "new word"}},
     {"Command1", "Command3"},
     [](const test::TempRecords&) { EXPECT_TRUE(logsIn("clerk", "new word")); }},
    {ScreenId::Form5,
     "Admission",
     {{"Text1", "Asha Rao"},
      {"Text2", "Ravi Rao"},
      {"Text3", "Mira Rao"},
      {"Combo1", "Female"},
      {"Text4", "98765 43210"},
      {"Text5", "asha@example.org"},
      {"Text6", "B Sc"},
      {"Text7", "3"},
      {"Text8", "Flat 10"}},
     {"Command1", "Command2"},
     [](const test::TempRecords& records) {
         EXPECT_EQ(records.rows("SELECT Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, "
                                "Duration, Address FROM student WHERE ID > 1"),
                   (test::Rows{{"Asha Rao", "Ravi Rao", "Mira Rao", "Female", "98765 43210", "asha@example.org", "B Sc",
                                "3", "Flat 10"}}));
     }},
    {ScreenId::Form6,
     "Update",
     {{"Text1", "1"}, {"Combo1", "Course"}, {"Text2", "M Sc"}},
     {"Command1", "Command2"},
     [](const test::TempRecords& records) {
         EXPECT_EQ(records.rows("SELECT Name, Course FROM student"), (test::Rows{{"Old Student", "M Sc"}}));
     }},
    {ScreenId::Form8,
     "TeacherRegistration",
     {{"Text1", "Ravi Kumar"},
      {"Combo1", "Male"},
      {"Text2", "91234 56789"},
      {"Text3", "ravi@example.org"},
      {"Text4", "Physics"},
      {"Text5", "5 years"},
      {"Text7", "House 4, Lake Road"}},
     {"Command1", "Command2"},
     [](const test::TempRecords& records) {
         EXPECT_EQ(records.rows("SELECT Name, Gender, Contact_no, Email_id, Field, Experience, Address FROM "
                                "Teacher WHERE ID > 1"),
                   (test::Rows{{"Ravi Kumar", "Male", "91234 56789", "ravi@example.org", "Physics", "5 years",
                                "House 4, Lake Road"}}));
     }},
    {ScreenId::Form9,
     "StudentDeletion",
     {{"Text1", "1"}},
     {"Command1", "Command2"},
     [](const test::TempRecords& records) { EXPECT_TRUE(records.rows("SELECT ID FROM student").empty()); }},
    {ScreenId::Form10,
     "TeacherDeletion",
     {{"Text1", "1"}},
     {"Command1", "Command2"},
     [](const test::TempRecords& records) { EXPECT_TRUE(records.rows("SELECT ID FROM Teacher").empty()); }},
};

class ByKeyboard : public test::ScreenTest, public ::testing::WithParamInterface<KeyboardCase> {
protected:
    ByKeyboard()
    {
        store::signUp("clerk", "pass word");
        records.exec("INSERT INTO student (Name, Course) VALUES ('Old Student', 'B Sc');"
                     "INSERT INTO Teacher (Name) VALUES ('Old Teacher')");
    }

    // Where the keys go.
    static QWidget* focused(gui::Screen* screen) { return screen->focusWidget(); }

    static QString textOf(QWidget* control)
    {
        if (auto* combo = qobject_cast<QComboBox*>(control))
            return combo->currentText();
        if (auto* entry = qobject_cast<QLineEdit*>(control))
            return entry->text();
        return {};
    }

    static void tab(gui::Screen* screen, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focused(screen), Qt::Key_Tab, modifiers);
    }
};

INSTANTIATE_TEST_SUITE_P(Screens, ByKeyboard, ::testing::ValuesIn(keyboardCases),
                         [](const ::testing::TestParamInfo<KeyboardCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(ByKeyboard, TypingTopToBottomWithTabFillsEachEntryThenReachesTheScreensOwnActionFirst)
{
    const KeyboardCase& c = GetParam();
    gui::Screen* screen = gui::show(c.id);
    ASSERT_NE(screen, nullptr);
    // Keys reach the active window only, with the focus changes a user's Tab makes.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen));

    for (const Typed& entry : c.entries) {
        ASSERT_NE(focused(screen), nullptr);
        ASSERT_EQ(focused(screen)->objectName().toStdString(), entry.control) << "the focus is not in the entry";
        QTest::keyClicks(focused(screen), entry.keys);
        tab(screen);
    }
    EXPECT_TRUE(boxes.boxes().empty()) << "a key typed into an entry pressed a button";
    for (const Typed& entry : c.entries)
        EXPECT_EQ(textOf(test::control<QWidget>(screen, entry.control)).toStdString(), entry.keys.toStdString())
            << entry.control;

    // The buttons in their order, then round to the first entry, and back to the action.
    for (const char* button : c.buttons) {
        EXPECT_EQ(focused(screen)->objectName().toStdString(), button);
        tab(screen);
    }
    EXPECT_EQ(focused(screen)->objectName().toStdString(), c.entries.front().control) << "Tab does not come round";
    for (std::size_t i = 0; i < c.buttons.size(); ++i)
        tab(screen, Qt::ShiftModifier);
    ASSERT_EQ(focused(screen)->objectName().toStdString(), c.buttons.front());

    QTest::keyClick(focused(screen), Qt::Key_Space);
    ASSERT_FALSE(boxes.boxes().empty()) << "the space bar did not press " << c.buttons.front();
    EXPECT_NE(boxes.boxes().front().kind, gui::BoxKind::Warning) << boxes.boxes().front().prompt.toStdString();
    c.check(records);
}

} // namespace
