// Moving among the login, sign-up, reset and menu screens: which screen comes forward, which
// stay loaded behind, and what their entries still hold.
#include "AccountsTest.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <limits>

namespace {

class Navigation : public test::AccountsTest {
protected:
    // A screen is in front once it is visible and becomes the active window within a second.
    // qWaitFor keeps the event loop running so that activation can happen.
    static bool inFront(gui::ScreenId id)
    {
        gui::Screen* screen = gui::loadedScreen(id);
        return screen && screen->isVisible() &&
            QTest::qWaitFor([screen] { return QApplication::activeWindow() == screen; }, 1000);
    }
};

TEST_F(Navigation, TheScreensOpenWithMaskedPasswordsUnlimitedEntriesAndTheFocusInTheirFirstControl)
{
    // Each screen's expected title, the control that first has focus, and which entries mask their
    // text.
    const struct {
        gui::ScreenId id;
        const char* title;
        const char* firstFocus;
        std::vector<const char*> masked;
        std::vector<const char*> plain;
    } screens[] = {
        {gui::ScreenId::Form2, "Form2", "Text1", {"Text2"}, {"Text1"}},
        {gui::ScreenId::Form3, "Form3", "Text1", {"Text2", "Text3"}, {"Text1"}},
        {gui::ScreenId::Form11, "Form11", "Text4", {"Text2"}, {"Text1", "Text4"}},
        {gui::ScreenId::Form4, "Form4", "Command1", {}, {}},
    };
    for (const auto& s : screens) {
        gui::Screen* screen = gui::show(s.id);
        ASSERT_NE(screen, nullptr) << s.title;
        EXPECT_EQ(screen->windowTitle(), s.title);
        ASSERT_NE(screen->focusWidget(), nullptr) << s.title;
        EXPECT_EQ(screen->focusWidget()->objectName(), s.firstFocus) << s.title;
        for (const char* name : s.masked)
            EXPECT_EQ(test::control<QLineEdit>(screen, name)->echoMode(), QLineEdit::Password) << s.title << name;
        for (const char* name : s.plain)
            EXPECT_EQ(test::control<QLineEdit>(screen, name)->echoMode(), QLineEdit::Normal) << s.title << name;
        // QLineEdit's default maxLength is 32767. Expecting INT_MAX checks that each screen lifts
        // that limit, since a lower one would cut the 100000-character entries.
        for (QLineEdit* edit : screen->findChildren<QLineEdit*>())
            EXPECT_EQ(edit->maxLength(), std::numeric_limits<int>::max())
                << s.title << edit->objectName().toStdString();
    }
}

TEST_F(Navigation, ForgetPasswordThenCancelThenForgetPasswordBringsBackTheSameResetScreen)
{
    gui::Screen* login = gui::show(gui::ScreenId::Form2);
    enter(login, "Text1", "alice");
    // Command1 on the login screen opens the reset screen, Form3.
    test::click(login, "Command1");
    // QPointer turns null when the screen object is deleted, which tells a kept screen apart from
    // one that went.
    QPointer<gui::Screen> resetScreen = gui::loadedScreen(gui::ScreenId::Form3);
    ASSERT_FALSE(resetScreen.isNull());
    EXPECT_TRUE(inFront(gui::ScreenId::Form3));
    enter(resetScreen, "Text1", "alice");
    enter(resetScreen, "Text2", "new");
    enter(resetScreen, "Text3", "other");

    // Command3 on the reset screen is Cancel. It brings the login screen forward and keeps the
    // reset screen, with its entries, loaded behind.
    test::click(resetScreen, "Command3");
    EXPECT_TRUE(inFront(gui::ScreenId::Form2));
    EXPECT_EQ(textOf(login, "Text1"), "alice");
    test::settle();
    ASSERT_EQ(gui::loadedScreen(gui::ScreenId::Form3), resetScreen) << "Cancel leaves the reset screen loaded";

    // The second click brings back the same object with its half-typed entries, and no box was
    // shown at any step.
    test::click(login, "Command1");
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form3), resetScreen) << "no second reset screen";
    EXPECT_TRUE(inFront(gui::ScreenId::Form3));
    EXPECT_EQ(textOf(resetScreen, "Text1"), "alice");
    EXPECT_EQ(textOf(resetScreen, "Text2"), "new");
    EXPECT_EQ(textOf(resetScreen, "Text3"), "other");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Navigation, SignUpsBackUnloadsItAndTheNextSignUpIsFresh)
{
    gui::Screen* login = gui::show(gui::ScreenId::Form2);
    enter(login, "Text1", "alice");
    enter(login, "Text2", "secret");
    // Command3 on the login screen opens sign-up. Command1 on the sign-up screen is Back.
    test::click(login, "Command3");
    QPointer<gui::Screen> first = gui::loadedScreen(gui::ScreenId::Form11);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(inFront(gui::ScreenId::Form11));
    for (const char* name : {"Text1", "Text2", "Text4"})
        enter(first, name, "typed");

    test::click(first, "Command1");
    test::settle();
    // Unlike Cancel on the reset screen, Back deletes the sign-up screen, and the login entries
    // are kept.
    EXPECT_TRUE(first.isNull()) << "Back unloads the sign-up screen";
    EXPECT_TRUE(inFront(gui::ScreenId::Form2));
    EXPECT_EQ(textOf(login, "Text1"), "alice");
    EXPECT_EQ(textOf(login, "Text2"), "secret");

    test::click(login, "Command3");
    gui::Screen* again = gui::loadedScreen(gui::ScreenId::Form11);
    ASSERT_NE(again, nullptr);
    // A new Form11 object, so every entry is empty.
    for (const char* name : {"Text1", "Text2", "Text4"})
        EXPECT_EQ(textOf(again, name), "") << name;
    // Neither Back nor the return to the login screen ended the program.
    EXPECT_EQ(programEnds, 0);
}

TEST_F(Navigation, TheMenuBringsUpEachScreenAndLogOutLeavesOnlyTheLoginScreenWithoutThePassword)
{
    // Stand-ins for the record screens: the menu's part is only to bring them up.
    for (auto id : {gui::ScreenId::Form5, gui::ScreenId::Form6, gui::ScreenId::Form7, gui::ScreenId::Form8,
                    gui::ScreenId::Form9, gui::ScreenId::Form10, gui::ScreenId::Form12})
        standIn(id);
    addAccount("alice", "secret");
    // Spaces around both entries are trimmed for the check but stay in the entries, as the check
    // after log-out shows for the user name.
    gui::Screen* login = logIn(" alice", "secret ");
    ASSERT_EQ(takeBoxes(), std::vector{test::loginAccepted});
    QPointer<gui::Screen> menu = gui::loadedScreen(gui::ScreenId::Form4);
    ASSERT_FALSE(menu.isNull());
    EXPECT_TRUE(inFront(gui::ScreenId::Form4));

    // Each menu button with the screen it must bring forward. Each target is unloaded and the menu
    // shown again before the next click.
    const std::pair<const char*, gui::ScreenId> buttons[] = {
        {"Command1", gui::ScreenId::Form6}, {"Command2", gui::ScreenId::Form5}, {"Command3", gui::ScreenId::Form7},
        {"Command4", gui::ScreenId::Form8}, {"Command6", gui::ScreenId::Form9}, {"Command7", gui::ScreenId::Form10},
        {"Command9", gui::ScreenId::Form12}};
    for (const auto& [button, target] : buttons) {
        test::click(menu, button);
        EXPECT_TRUE(inFront(target)) << button;
        gui::unload(target);
        gui::show(gui::ScreenId::Form4);
    }

    // Command8 is Log Out. It clears only the password and brings the login screen forward.
    test::click(menu, "Command8");
    EXPECT_TRUE(inFront(gui::ScreenId::Form2));
    EXPECT_EQ(textOf(login, "Text1"), " alice") << "the user name stays for the next log-in";
    EXPECT_EQ(textOf(login, "Text2"), "") << "the password goes";
    test::settle();
    EXPECT_TRUE(menu.isNull()) << "log-out left the menu loaded behind the login screen";
    EXPECT_EQ(gui::loadedCount(), 1);

    // The next person at the desk presses LOG IN: the program asks for a password.
    test::click(login, "Command2");
    // With only the user name kept, the empty-entry check refuses the click and no menu opens.
    EXPECT_EQ(takeBoxes(), std::vector{test::loginEmpty});
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form4), nullptr) << "a menu without a password";

    enter(login, "Text2", "secret");
    test::click(login, "Command2");
    EXPECT_EQ(takeBoxes(), std::vector{test::loginAccepted});
    EXPECT_NE(gui::loadedScreen(gui::ScreenId::Form4), nullptr) << "the next log-in opens a fresh menu";
    EXPECT_TRUE(inFront(gui::ScreenId::Form4));
    EXPECT_EQ(programEnds, 0);
}

TEST_F(Navigation, LogOutClosesEveryScreenButTheLoginScreenAndEachOpensFreshAfter)
{
    addAccount("alice", "secret");
    gui::Screen* login = gui::show(gui::ScreenId::Form2);
    // Screens the login screen opened and left up: a reset half typed, a sign-up.
    test::click(login, "Command1");
    enter(gui::loadedScreen(gui::ScreenId::Form3), "Text2", "half typed");
    test::click(login, "Command3");
    gui::show(gui::ScreenId::Form2);
    logIn("alice", "secret");
    ASSERT_EQ(takeBoxes(), std::vector{test::loginAccepted});
    gui::Screen* menu = gui::loadedScreen(gui::ScreenId::Form4);
    ASSERT_NE(menu, nullptr);
    // Six menu buttons leave six screens loaded. With the login, reset, sign-up and menu screens,
    // that makes the ten counted below.
    for (const char* button : {"Command1", "Command2", "Command4", "Command6", "Command7", "Command9"}) {
        test::click(menu, button);
        gui::show(gui::ScreenId::Form4);
    }
    // An unsaved entry on Form5, which the log-out closes without showing any box.
    enter(gui::loadedScreen(gui::ScreenId::Form5), "Text1", "Asha Rao");
    ASSERT_EQ(gui::loadedCount(), 10);

    test::click(menu, "Command8");
    test::settle();
    EXPECT_EQ(gui::loadedCount(), 1);
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form2), login);
    EXPECT_TRUE(inFront(gui::ScreenId::Form2));
    EXPECT_EQ(textOf(login, "Text2"), "");
    // The user name is kept, so focus goes to the password entry.
    EXPECT_EQ(login->focusWidget(), login->findChild<QLineEdit*>("Text2")) << "the password is what is left to type";
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(programEnds, 0);

    // Each screen opened after log-out is a new object, so the half-typed reset and the typed name
    // are gone.
    test::click(login, "Command1");
    EXPECT_EQ(textOf(gui::loadedScreen(gui::ScreenId::Form3), "Text2"), "");
    logIn("alice", "secret");
    test::click(gui::loadedScreen(gui::ScreenId::Form4), "Command2");
    EXPECT_EQ(textOf(gui::loadedScreen(gui::ScreenId::Form5), "Text1"), "");
}

// A screen that keeps its user when asked to close: one with a change the user chose to stay with.
class Keeping : public gui::Screen {
public:
    explicit Keeping(gui::ScreenId id) : gui::Screen(id) {}

protected:
    // Counts every close request. While keeps is true it refuses, as a screen whose user chose to
    // stay would.
    void closeEvent(QCloseEvent* event) override
    {
        ++asked;
        if (keeps)
            event->ignore();
        else
            gui::Screen::closeEvent(event);
    }

public:
    int asked = 0;
    bool keeps = true;
};

TEST_F(Navigation, AScreenWhoseUserChoseToStayStopsTheLogOutInFront)
{
    // Form7 is built as a Keeping screen, and the menu's Command3 brings it up.
    standIn(gui::ScreenId::Form7, [] { return new Keeping(gui::ScreenId::Form7); });
    addAccount("alice", "secret");
    gui::Screen* login = logIn("alice", "secret");
    QPointer<gui::Screen> menu = gui::loadedScreen(gui::ScreenId::Form4);
    ASSERT_FALSE(menu.isNull());
    test::click(menu, "Command3");
    auto* list = dynamic_cast<Keeping*>(gui::loadedScreen(gui::ScreenId::Form7));
    ASSERT_NE(list, nullptr);
    gui::show(gui::ScreenId::Form4);

    test::click(menu, "Command8");
    test::settle();
    // Log-out must ask the screen once, through its close event. When it refuses, that screen
    // stays in front, the menu stays loaded and the password stays typed.
    EXPECT_EQ(list->asked, 1) << "the screen was not asked through its own close";
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7), list);
    EXPECT_TRUE(inFront(gui::ScreenId::Form7));
    EXPECT_FALSE(menu.isNull()) << "the menu went while a screen it opened stayed";
    EXPECT_EQ(textOf(login, "Text2"), "secret") << "a log-out that did not happen forgot the password";
    // Lets any later close of the screen go through.
    list->keeps = false;
}

TEST_F(Navigation, LogOutWritesAnEditTypedInTheStudentListFirst)
{
    // One student row, whose Course the test changes through the list's grid.
    records.exec("INSERT INTO student (Name, Course) VALUES ('Asha Rao', 'B Sc')");
    addAccount("alice", "secret");
    logIn("alice", "secret");
    gui::Screen* menu = gui::loadedScreen(gui::ScreenId::Form4);
    ASSERT_NE(menu, nullptr);
    test::click(menu, "Command3");
    gui::Screen* list = gui::loadedScreen(gui::ScreenId::Form7);
    ASSERT_NE(list, nullptr);
    auto* grid = test::control<QTableView>(list, "DataGrid1");
    // The test edits column 7, which the final query shows to be Course. Editing opens a QLineEdit
    // in the cell, and its whole text is replaced with "M Sc".
    const QModelIndex course = grid->model()->index(0, 7);
    grid->setCurrentIndex(course);
    grid->edit(course);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(course));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "M Sc");
    // The edit is still open, not committed, when the menu comes back to the front.
    gui::show(gui::ScreenId::Form4);
    // Asked about the edit, the user saves it.
    boxes.answer = [](const test::Box& box) { return box.choices.front(); };

    // Log-out closes the list. Its question about the open edit is answered with the first choice,
    // and the query shows the edit reached the file before the screen went.
    test::click(menu, "Command8");
    test::settle();
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7), nullptr);
    EXPECT_EQ(records.rows("SELECT Course FROM student"), (test::Rows{{"M Sc"}}));
    EXPECT_TRUE(inFront(gui::ScreenId::Form2));
}

} // namespace
