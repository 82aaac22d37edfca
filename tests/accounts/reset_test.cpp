// The password reset screen: no empty check, the first row with the user name only, the
// change committed before the user is told, and the log-in that follows.
#include "AccountsTest.h"

#include "store/Password.h"

namespace {

using test::loginAccepted;
using test::loginRefused;
using test::resetDone;
using test::resetNotFound;

class Reset : public test::AccountsTest {};

TEST_F(Reset, EmptyEntriesGoAheadLikeAnyOther)
{
    addAccount("alice", "secret");
    const test::Rows before = accounts();

    reset("", "");
    EXPECT_EQ(takeBoxes(), std::vector{resetNotFound}) << "no account has an empty user name";
    reset("bob", "new");
    EXPECT_EQ(takeBoxes(), std::vector{resetNotFound});
    EXPECT_EQ(accounts(), before);

    reset("alice", "   ");
    EXPECT_EQ(takeBoxes(), std::vector{resetDone});
    EXPECT_TRUE(store::verifyPassword(accounts()[0][1], "")) << "the new password is trimmed to nothing";
}

TEST_F(Reset, ReplacesThePasswordSoThatOnlyTheNewOneLogsIn)
{
    addAccount("alice", "old");
    const std::string oldHash = accounts()[0][1];
    std::string hashAtBox;
    boxes.onBox = [&](const test::Box&) { hashAtBox = accounts()[0][1]; };

    gui::Screen* screen = reset("  ALICE ", "  Fresh-Secret-5150 ", "something else");
    boxes.onBox = nullptr;
    const std::vector<test::Box> shown = takeBoxes();
    ASSERT_EQ(shown, std::vector{resetDone});
    EXPECT_EQ(shown[0].openConnections, 1) << "told before the connection closes";
    EXPECT_NE(hashAtBox, oldHash) << "the change is committed before the user is told";
    EXPECT_EQ(textOf(screen, "Text1"), "  ALICE ") << "nothing is cleared";
    EXPECT_EQ(textOf(screen, "Text2"), "  Fresh-Secret-5150 ");
    EXPECT_EQ(textOf(screen, "Text3"), "something else");
    EXPECT_EQ(gui::loadedCount(), 1) << "no other screen is shown";
    EXPECT_EQ(accounts()[0][0], "alice");
    EXPECT_FALSE(fileHolds("Fresh-Secret-5150")) << "the password is in the records file";

    logIn("alice", "old");
    EXPECT_EQ(takeBoxes(), std::vector{loginRefused});
    logIn("alice", "Fresh-Secret-5150");
    EXPECT_EQ(takeBoxes(), std::vector{loginAccepted});
}

TEST_F(Reset, OfTwoAccountsWithOneUserNameOnlyTheFirstChanges)
{
    addAccount("alice", "one");
    addAccount("alice", "two");
    const test::Rows before = accounts();

    reset("alice", "three");
    EXPECT_EQ(takeBoxes(), std::vector{resetDone});
    const test::Rows after = accounts();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(store::verifyPassword(after[0][1], "three"));
    EXPECT_EQ(after[1], before[1]);
}

} // namespace
