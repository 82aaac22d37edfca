// The sign-up screen: what counts as empty, the row as typed, the hash in place of the password,
// and which boxes are emptied.
#include "AccountsTest.h"

#include "store/Password.h"

#include <filesystem>

namespace {

using test::allFields;
using test::saved;

class SignUp : public test::AccountsTest {};

TEST_F(SignUp, AnEmptyUserNameOrPasswordIsReportedBeforeTheRecordsFileIsTouched)
{
    std::filesystem::remove(records.file());
    const std::pair<const char*, const char*> cases[] = {{"", ""}, {"bob", ""}, {"", "pw"}};
    for (const auto& [user, password] : cases) {
        gui::Screen* screen = signUp(user, password, "Bob Smith");
        EXPECT_EQ(takeBoxes(), std::vector{allFields}) << '"' << user << "\" / \"" << password << '"';
        EXPECT_EQ(textOf(screen, "Text1"), user);
        EXPECT_EQ(textOf(screen, "Text2"), password);
        EXPECT_EQ(textOf(screen, "Text4"), "Bob Smith");
    }
}

TEST_F(SignUp, StoresTheEntriesAsTypedSpacesIncludedWithTheHashInPlaceOfThePassword)
{
    const std::pair<const char*, const char*> cases[] = {{"   ", " "}, {" bob ", " Plain-Secret-7391 "}};
    for (const auto& [user, password] : cases) {
        gui::Screen* screen = signUp(user, password, "Bob Smith");
        const std::vector<test::Box> shown = takeBoxes();
        ASSERT_EQ(shown, std::vector{saved}) << '"' << user << '"';
        EXPECT_EQ(shown[0].openConnections, 0) << "told once the connection is closed";
        EXPECT_EQ(textOf(screen, "Text1"), "");
        EXPECT_EQ(textOf(screen, "Text2"), "");
        EXPECT_EQ(textOf(screen, "Text4"), "Bob Smith") << "the name box is kept";
        EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form2), nullptr) << "no other screen is shown";

        const test::Rows rows = accounts();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back()[0], user);
        EXPECT_TRUE(rows.back()[1].starts_with("$argon2id$")) << rows.back()[1];
        EXPECT_TRUE(store::verifyPassword(rows.back()[1], password));
    }
    EXPECT_FALSE(fileHolds("Plain-Secret-7391")) << "the password is in the records file";
}

} // namespace
