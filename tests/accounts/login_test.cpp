// The login screen: the empty check, the verdicts, trimming, letter case, and accounts that share
// a user name.
#include "AccountsTest.h"

#include "db/Connection.h"
#include "shell/Form4.h"

#include <QApplication>
#include <QEvent>

#include <filesystem>

namespace {

using test::loginAccepted;
using test::loginEmpty;
using test::loginRefused;

class Login : public test::AccountsTest {};

// Records how many connections were open when the main menu first showed.
class MenuWatch : public QObject {
public:
    // Installed on the application, so it sees the Show event of every object, including a menu
    // created after the filter.
    MenuWatch() { qApp->installEventFilter(this); }
    ~MenuWatch() override { qApp->removeEventFilter(this); }
    int connectionsAtMenu = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the first Show of a Form4 is counted, because the value stays -1 until then.
        // Returning false lets every event carry on as usual.
        if (event->type() == QEvent::Show && qobject_cast<Form4*>(watched) && connectionsAtMenu < 0)
            connectionsAtMenu = db::Connection::openCount();
        return false;
    }
};

TEST_F(Login, AnEmptyOrBlankEntryIsReportedBeforeTheRecordsFileIsTouched)
{
    // Without a records file any database work would end in a failure box of its own.
    std::filesystem::remove(records.file());
    // Spaces only count as empty, so "   " is refused as "" is, in either entry or both.
    const std::pair<const char*, const char*> cases[] = {{"", ""},          {"alice", ""},    {"", "secret"},
                                                         {"   ", "secret"}, {"alice", "   "}, {" ", " "}};
    for (const auto& [user, password] : cases) {
        gui::Screen* screen = logIn(user, password);
        EXPECT_EQ(takeBoxes(), std::vector{loginEmpty}) << '"' << user << "\" / \"" << password << '"';
        EXPECT_EQ(textOf(screen, "Text1"), user);
        EXPECT_EQ(textOf(screen, "Text2"), password);
    }
    // No case reached the menu.
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form4), nullptr);
}

TEST_F(Login, AcceptsTheTrimmedPairWhateverTheCaseOfTheUserNameAndRefusesAnyOther)
{
    addAccount("alice", "secret");
    // Only the ends are trimmed, so inner spaces as in "sec ret" or "al ice" fail. The user name
    // is compared without case, while the password keeps its case.
    const struct {
        const char* user;
        const char* password;
        bool accepted;
    } cases[] = {
        {"alice", "secret", true},   {"  alice ", "  secret   ", true}, {"ALICE", "secret", true},
        {"alice", "Secret", false},  {"alice", "wrong", false},         {"bob", "secret", false},
        {"alice", "sec ret", false}, {"al ice", "secret", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password);
        // A new watch per case, so its count starts again at -1.
        MenuWatch watch;
        gui::Screen* screen = logIn(c.user, c.password);
        const std::vector<test::Box> shown = takeBoxes();
        ASSERT_EQ(shown, std::vector{c.accepted ? loginAccepted : loginRefused});
        // The box appears while the check's one connection is still open, yet none is open once
        // the click has returned.
        EXPECT_EQ(shown[0].openConnections, 1) << "told before the check ends";
        EXPECT_EQ(db::Connection::openCount(), 0);
        gui::Screen* menu = gui::loadedScreen(gui::ScreenId::Form4);
        if (c.accepted) {
            ASSERT_NE(menu, nullptr);
            EXPECT_TRUE(menu->isVisible());
            EXPECT_EQ(watch.connectionsAtMenu, 1) << "the menu comes before the check ends";
            gui::unload(gui::ScreenId::Form4);
        } else {
            EXPECT_EQ(menu, nullptr);
        }
        EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form2), screen) << "the login screen stays";
        EXPECT_EQ(textOf(screen, "Text1"), c.user) << "entries are never cleared";
        EXPECT_EQ(textOf(screen, "Text2"), c.password);
    }
}

TEST_F(Login, AnAccountMadeOnTheSignUpScreenLogsInAndSoDoesEachOfTwoWithOneNameInAnOlderFile)
{
    signUp("alice", "one");
    ASSERT_EQ(takeBoxes(), std::vector{test::saved});
    logIn("alice", "one");
    EXPECT_EQ(takeBoxes(), std::vector{loginAccepted});
    gui::unload(gui::ScreenId::Form4);

    // Made before one account per name was the rule.
    addAccount("Alice", "two");
    // "alice" matches both "alice" and "Alice" regardless of case, and each password opens its own
    // account. A third password matches neither.
    for (const char* password : {"one", "two"}) {
        logIn("alice", password);
        EXPECT_EQ(takeBoxes(), std::vector{loginAccepted}) << password;
        gui::unload(gui::ScreenId::Form4);
    }
    logIn("alice", "three");
    EXPECT_EQ(takeBoxes(), std::vector{loginRefused});
}

} // namespace
