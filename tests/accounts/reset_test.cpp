// The password reset screen: the user looked for first, then the new password and its
// re-entry; the first row with the user name only, the change committed before the user is
// told, and the log-in that follows.
#include "AccountsTest.h"
#include "Faults.h"

#include "store/History.h"
#include "store/Password.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace {

using test::loginAccepted;
using test::loginRefused;
using test::resetDone;
using test::resetNotFound;

// Fixture with nothing of its own; each test drives the screens through the helpers of
// test::AccountsTest such as addAccount, reset, logIn, takeBoxes and accounts.
class Reset : public test::AccountsTest {};

// The first four cases show that an unknown user name is reported even when the passwords are
// empty or differ, so the user is looked up before either password is checked.
TEST_F(Reset, LooksForTheUserFirstThenRefusesAnEmptyOrMismatchedPasswordWithoutWriting)
{
    addAccount("alice", "secret");
    const struct {
        const char* user;
        const char* password;
        const char* reentered;
        test::Box told;
    } cases[] = {
        {"", "", "", resetNotFound},
        {"bob", "new", "new", resetNotFound},
        {"bob", "", "", resetNotFound},
        {"bob", "new", "other", resetNotFound},
        {"alice", "", "", test::resetNoPassword},
        {"alice", "   ", "   ", test::resetNoPassword},
        {"alice", "", "new", test::resetNoPassword},
        {"alice", "new", "", test::resetMismatch},
        {"alice", "new", "New", test::resetMismatch},
        {"alice", "new", "new2", test::resetMismatch},
    };
    for (const auto& c : cases) {
        // The file's bytes are taken before each attempt, so any write fails the comparison below,
        // even one that leaves the rows equal.
        const std::string before = test::fileBytes(records.file());
        gui::Screen* screen = reset(c.user, c.password, c.reentered);
        EXPECT_EQ(takeBoxes(), std::vector{c.told}) << c.user << " / " << c.password << " / " << c.reentered;
        EXPECT_EQ(test::fileBytes(records.file()), before) << c.user << " / " << c.password << " / " << c.reentered;
        EXPECT_EQ(textOf(screen, "Text3"), c.reentered) << "nothing is cleared";
    }
    // The first password still logs in after all ten refusals, which shows none of them changed
    // it.
    logIn("alice", "secret");
    EXPECT_EQ(takeBoxes(), std::vector{loginAccepted});
}

TEST_F(Reset, ReplacesThePasswordSoThatOnlyTheNewOneLogsIn)
{
    addAccount("alice", "old");
    // Column 1 of the first row is the stored hash; it is kept to compare with the hash read while
    // the box is up.
    const std::string oldHash = accounts()[0][1];
    std::string hashAtBox;
    // The hook runs while the box is being shown, so it records the hash stored at that moment
    // rather than after the reset returns.
    boxes.onBox = [&](const test::Box&) { hashAtBox = accounts()[0][1]; };

    // Surrounding spaces and upper case in the user name still find "alice"; the two passwords
    // differ only in surrounding spaces and still count as equal.
    gui::Screen* screen = reset("  ALICE ", "  Fresh-Secret-5150 ", "Fresh-Secret-5150   ");
    // The hook is cleared so that later boxes do not overwrite hashAtBox.
    boxes.onBox = nullptr;
    const std::vector<test::Box> shown = takeBoxes();
    ASSERT_EQ(shown, std::vector{resetDone});
    // One open connection while the box shows; sign-up's box, by contrast, comes with none open.
    EXPECT_EQ(shown[0].openConnections, 1) << "told before the connection closes";
    EXPECT_NE(hashAtBox, oldHash) << "the change is committed before the user is told";
    EXPECT_EQ(textOf(screen, "Text1"), "  ALICE ") << "nothing is cleared";
    EXPECT_EQ(textOf(screen, "Text2"), "  Fresh-Secret-5150 ");
    EXPECT_EQ(textOf(screen, "Text3"), "Fresh-Secret-5150   ");
    EXPECT_EQ(gui::loadedCount(), 1) << "no other screen is shown";
    // The stored user name stays as it was and is not replaced by the text typed.
    EXPECT_EQ(accounts()[0][0], "alice");
    EXPECT_FALSE(fileHolds("Fresh-Secret-5150")) << "the password is in the records file";

    // Only the trimmed new password logs in now.
    logIn("alice", "old");
    EXPECT_EQ(takeBoxes(), std::vector{loginRefused});
    logIn("alice", "Fresh-Secret-5150");
    const std::vector<test::Box> loggedIn = takeBoxes();
    ASSERT_EQ(loggedIn.size(), 1u);
    EXPECT_TRUE(loggedIn[0].prompt.startsWith("Login successful!\n\nThe password of this account was reset on "));
}

TEST_F(Reset, OfTwoAccountsWithOneUserNameOnlyTheFirstChanges)
{
    addAccount("alice", "one");
    // Both rows share the user name, so the reset must touch row 0 only and leave row 1 exactly as
    // it was.
    addAccount("alice", "two");
    const test::Rows before = accounts();

    reset("alice", "three", "three");
    EXPECT_EQ(takeBoxes(), std::vector{resetDone});
    const test::Rows after = accounts();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(store::verifyPassword(after[0][1], "three"));
    EXPECT_EQ(after[1], before[1]);
}

} // namespace

namespace {

// A reset from the log-in screen needs only a user name: the account's owner hears of it at the
// first log-in after, beneath "Login successful!", and only then.
TEST_F(Reset, TheFirstLogInAfterAResetSaysWhenItWasResetOnce)
{
    addAccount("alice", "old");
    reset("alice", "fresh", "fresh");
    ASSERT_EQ(takeBoxes(), std::vector{resetDone});
    // records.rows shows SQL NULL as "<null>", so neither value column holds anything of the
    // password.
    EXPECT_EQ(records.rows("SELECT Action, Username, Field, Old_value, New_value FROM history"),
              (test::Rows{{"reset", "alice", "Password", "<null>", "<null>"}}))
        << "that it was reset, nothing of the password";

    // An upper-case user name still logs in, and this first log-in carries the notice.
    logIn("ALICE", "fresh");
    std::vector<test::Box> shown = takeBoxes();
    ASSERT_EQ(shown.size(), 1u);
    const QString prompt = shown[0].prompt;
    EXPECT_EQ(shown[0].title, "Success");
    EXPECT_TRUE(prompt.startsWith("Login successful!\n\nThe password of this account was reset on "))
        << prompt.toStdString();
    // The expected date comes from the history row's At, read as UTC in the "yyyy-MM-dd HH:mm:ss"
    // form, turned to local time and written with the C locale as weekday, day, month name and
    // year, then "at" and the 24-hour time.
    QDateTime at = QDateTime::fromString(QString::fromStdString(records.rows("SELECT At FROM history")[0][0]),
                                         "yyyy-MM-dd HH:mm:ss");
    at.setTimeZone(QTimeZone::utc());
    EXPECT_TRUE(prompt.contains(QLocale::c().toString(at.toLocalTime(), "dddd d MMMM yyyy 'at' HH:mm")))
        << prompt.toStdString();

    // The same log-in a second time gets the plain acceptance box.
    logIn("alice", "fresh");
    EXPECT_EQ(takeBoxes(), std::vector{loginAccepted}) << "told once";
}

// What is changed after a log-in is the user's doing, and no longer after the log-out.
TEST_F(Reset, TheLoggedInUserIsWhoTheChangesAreBy)
{
    addAccount("alice", "secret");
    logIn("alice", "secret");
    takeBoxes();
    EXPECT_EQ(store::actingAccount(), "alice");
    // The click on Command8 of Form4 must make the acting account something other than "alice".
    test::click(gui::loadedScreen(gui::ScreenId::Form4), "Command8");
    EXPECT_NE(store::actingAccount(), "alice");
}

} // namespace
