// The sign-up screen: what counts as empty, the trimmed row, one account per user name, the hash
// in place of the password, and which boxes are emptied.
#include "AccountsTest.h"
#include "Faults.h"

#include "store/Password.h"

#include <filesystem>

namespace {

using test::allFields;
using test::saved;

// Fixture with nothing of its own; it uses the same account helpers as the reset tests.
class SignUp : public test::AccountsTest {};

TEST_F(SignUp, AnEmptyOrBlankUserNameOrPasswordIsReportedBeforeTheRecordsFileIsTouched)
{
    // With the file gone, any attempt to open it would fail; seeing only the allFields box shows
    // the check runs before any opening.
    std::filesystem::remove(records.file());
    // Strings of spaces count as empty, just like "".
    const std::pair<const char*, const char*> cases[] = {{"", ""},      {"bob", ""},   {"", "pw"},
                                                         {"   ", "pw"}, {"bob", "  "}, {" ", " "}};
    for (const auto& [user, password] : cases) {
        gui::Screen* screen = signUp(user, password, "Bob Smith");
        EXPECT_EQ(takeBoxes(), std::vector{allFields}) << '"' << user << "\" / \"" << password << '"';
        // After the refusal every entry stays in its box.
        EXPECT_EQ(textOf(screen, "Text1"), user);
        EXPECT_EQ(textOf(screen, "Text2"), password);
        EXPECT_EQ(textOf(screen, "Text4"), "Bob Smith");
    }
}

TEST_F(SignUp, StoresTheEntriesTrimmedAsTheLogInReadsThemWithTheHashInPlaceOfThePassword)
{
    const struct {
        const char* user;
        const char* password;
        const char* storedUser;
        const char* storedPassword;
    } cases[] = {
        {"bob", "Plain-Secret-7391", "bob", "Plain-Secret-7391"},
        {"  carol ", " two words  ", "carol", "two words"},
        {"dan\t", "pw\t", "dan\t", "pw\t"},
    };
    for (const auto& c : cases) {
        gui::Screen* screen = signUp(c.user, c.password, "Bob Smith");
        const std::vector<test::Box> shown = takeBoxes();
        ASSERT_EQ(shown, std::vector{saved}) << '"' << c.user << '"';
        // Unlike the reset, this box appears only after the connection is closed.
        EXPECT_EQ(shown[0].openConnections, 0) << "told once the connection is closed";
        EXPECT_EQ(textOf(screen, "Text1"), "");
        EXPECT_EQ(textOf(screen, "Text2"), "");
        EXPECT_EQ(textOf(screen, "Text4"), "Bob Smith") << "the name box is kept";
        EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form2), nullptr) << "no other screen is shown";

        const test::Rows rows = accounts();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back()[0], c.storedUser);
        // An Argon2id encoded hash is stored, and it must verify against the trimmed password.
        EXPECT_TRUE(rows.back()[1].starts_with("$argon2id$")) << rows.back()[1];
        EXPECT_TRUE(store::verifyPassword(rows.back()[1], c.storedPassword)) << '"' << c.password << '"';
    }
    EXPECT_FALSE(fileHolds("Plain-Secret-7391")) << "the password is in the records file";
}

TEST_F(SignUp, AUserNameAnAccountHasWhateverItsLetterCaseIsRefusedAndNothingIsWritten)
{
    addAccount("alice", "one");
    // Matching ignores letter case and surrounding spaces.
    for (const char* taken : {"alice", "ALICE", "  Alice  "}) {
        const std::string before = test::fileBytes(records.file());
        gui::Screen* screen = signUp(taken, "two", "Alice Other");
        EXPECT_EQ(takeBoxes(), std::vector{test::nameTaken}) << taken;
        EXPECT_EQ(test::fileBytes(records.file()), before) << taken;
        EXPECT_EQ(textOf(screen, "Text1"), taken) << "the entries stay for a new choice";
        EXPECT_EQ(textOf(screen, "Text2"), "two");
    }
    // Names that merely resemble "alice" are free.
    for (const char* free : {"alicia", "alice2", "al ice"}) {
        signUp(free, "two");
        EXPECT_EQ(takeBoxes(), std::vector{saved}) << free;
    }
    // Four accounts: "alice" and the three free names.
    EXPECT_EQ(accounts().size(), 4u);
}

} // namespace
