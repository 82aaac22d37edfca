// What the three screens do when the records file fails them, and entries that look like SQL or
// are very long: plain text that matches only itself.
#include "AccountsTest.h"

#include "db/Connection.h"
#include "store/Password.h"
#include "upkeep/Backup.h"
#include "upkeep/Setup.h"

#include <QLineEdit>

#include <filesystem>

namespace {

using test::box;

class StoreFailures : public test::AccountsTest {};

TEST_F(StoreFailures, AreReportedWithTheEntriesKeptAndNothingLeftOpenThenALaterClickStartsAfresh)
{
    // Each account screen with its action button, the prefix its failure box carries, and the box
    // a later successful click must show.
    const struct {
        gui::ScreenId screen;
        const char* button;
        const char* prefix;
        test::Box success;
    } screens[] = {
        {gui::ScreenId::Form2, "Command2", "Error connecting to the database: ", test::loginAccepted},
        {gui::ScreenId::Form11, "Command3", "Error: ", test::saved},
        {gui::ScreenId::Form3, "Command1", "Error: ", test::resetDone},
    };
    // Each way of breaking the records file, with the failure kind and SQLite message the box is
    // expected to report.
    const struct {
        store::FailureKind kind;
        const char* description;
        std::function<void()> breakFile;
    } failures[] = {
        {store::FailureKind::MissingFile, "unable to open database file",
         [&] { std::filesystem::remove(records.file()); }},
        {store::FailureKind::MissingTable, "no such table: users", [&] { records.exec("DROP TABLE users"); }},
    };
    for (const auto& failure : failures) {
        for (const auto& s : screens) {
            SCOPED_TRACE(std::string(failure.description) + ", Form" + std::to_string(static_cast<int>(s.screen)));
            // Every round breaks a whole file: the previous round removed and recreated it. So
            // removing it or dropping users works each time.
            failure.breakFile();
            gui::Screen* screen = gui::show(s.screen);
            const std::pair<const char*, QString> entries[] = {
                {"Text1", "alice"}, {"Text2", "secret"}, {"Text3", "secret"}, {"Text4", "Alice"}};
            // Login has no Text3 or Text4, and sign-up has no Text3. findChild returns null for
            // those, so one entry list serves all three screens.
            for (const auto& [name, text] : entries)
                if (auto* edit = screen->findChild<QLineEdit*>(name))
                    edit->setText(text);
            test::click(screen, s.button);

            const std::vector<test::Box> shown = takeBoxes();
            ASSERT_EQ(shown,
                      std::vector{test::storeFailure(s.prefix, failure.kind, failure.description, "Database Error")});
            EXPECT_EQ(shown[0].openConnections, 0) << "a failed attempt holds nothing open";
            EXPECT_EQ(db::Connection::openCount(), 0);
            for (const auto& [name, text] : entries) {
                if (auto* edit = screen->findChild<QLineEdit*>(name)) {
                    EXPECT_EQ(edit->text(), text) << name;
                }
            }
            EXPECT_EQ(gui::loadedCount(), 1) << "no other screen is shown";

            // A brand-new file with the needed account makes the same click on the same screen
            // succeed. This shows the failure left nothing behind that blocks a retry.
            std::filesystem::remove(records.file());
            upkeep::createRecordsFile(records.file());
            // Sign-up makes the account the other two need.
            if (s.screen != gui::ScreenId::Form11)
                addAccount("alice", "secret");
            test::click(screen, s.button);
            EXPECT_EQ(takeBoxes(), std::vector{s.success});
            // The day's backup a log-in starts ends before the file is broken again.
            upkeep::waitForBackup();
            // Every screen is unloaded, so the next pair starts with only the screen it shows.
            test::unloadAllScreens();
        }
    }
}

// Runs the same scenario once per string below, each used as user name and as password.
class HostileText : public test::AccountsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(HostileText, InEveryEntryIsPlainTextThatMatchesOnlyItself)
{
    const QString text = QString::fromStdString(GetParam());
    addAccount("alice", "secret");
    const test::Rows alice = accounts();

    // A text such as "' OR '1'='1" must not find alice's row as a user name, nor pass her check as
    // a password. The reset must find no such user.
    logIn(text, text);
    logIn("alice", text);
    reset(text, text);
    EXPECT_EQ(takeBoxes(), (std::vector{test::loginRefused, test::loginRefused, test::resetNotFound}));
    // The refused attempts changed no row.
    EXPECT_EQ(accounts(), alice);

    signUp(text, text);
    EXPECT_EQ(takeBoxes(), std::vector{test::saved});
    test::Rows rows = accounts();
    ASSERT_EQ(rows.size(), 2u);
    // Column 0 is Username, and it comes back byte for byte.
    EXPECT_EQ(rows[1][0], GetParam()) << "stored as typed";

    logIn(text, text);
    EXPECT_EQ(takeBoxes(), std::vector{test::loginAccepted});
    // The accepted log-in left the menu loaded, so it is unloaded before the reset.
    gui::unload(gui::ScreenId::Form4);

    reset(text, "new " + text, "new " + text);
    EXPECT_EQ(takeBoxes(), std::vector{test::resetDone});
    rows = accounts();
    EXPECT_EQ(rows[0], alice[0]) << "the other account is untouched";
    // Column 1 holds a hash, so the new password is checked with verifyPassword instead of
    // compared.
    EXPECT_TRUE(store::verifyPassword(rows[1][1], "new " + GetParam()));
}

// The raw strings are not valid test names, so the cases are named Text0 to Text5. The
// 100000-character value goes through enter's set-at-once path.
INSTANTIATE_TEST_SUITE_P(Texts, HostileText,
                         ::testing::Values("'", "--", "\" OR \"1\"=\"1", "' OR '1'='1", "alice' --",
                                           std::string(100000, 'x')),
                         [](const auto& info) { return "Text" + std::to_string(info.index); });

} // namespace
