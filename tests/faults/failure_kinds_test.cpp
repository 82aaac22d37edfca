// The failures the fault table does not make, told apart as the user needs them told apart: a
// missing file from one this account may not open, and each from a lack of memory; and the
// words of every kind, each naming the file and what to do.
#include "Boxes.h"
#include "ScreenTest.h"

#include "db/Error.h"
#include "gui/MessageBox.h"
#include "store/ConnectionStrings.h"
#include "store/Failure.h"
#include "store/Password.h"

#include <QLineEdit>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Kind = store::FailureKind;

constexpr Kind everyKind[] = {Kind::MissingFile,  Kind::NoPermission, Kind::CannotOpen,      Kind::ReadOnly,
                              Kind::Busy,         Kind::DiskFull,     Kind::Damaged,         Kind::MissingTable,
                              Kind::MissingField, Kind::UnknownField, Kind::Refused,         Kind::TooLong,
                              Kind::OutOfMemory,  Kind::IoError,      Kind::PasswordLibrary, Kind::Other};

TEST(FailureWords, EachKindHasItsOwnAndNamesTheFileAndWhatToDo)
{
    test::TempRecords records;
    std::set<QString> seen;
    for (Kind kind : everyKind) {
        const QString words = gui::failureWords(kind);
        SCOPED_TRACE(std::string(store::kindName(kind)));
        EXPECT_TRUE(seen.insert(words).second) << "the same words as another kind";
        // The file as the user knows it, and on a line of its own as it is on this machine.
        EXPECT_TRUE(words.endsWith("\n\nRecords file D:\\Kestranwork\\kestran.mdb, on this computer:\n" +
                                   QString::fromStdString(records.file().string())))
            << words.toStdString();
        EXPECT_TRUE(words.contains("try again") || words.contains("administrator")) << words.toStdString();
    }
}

// Kinds that depend on the system's error number or are not the file's fault, which no test can
// make for real without a broken disk.
TEST(FailureWords, TellTheCauseBehindTheCode)
{
    const struct {
        db::Error error;
        Kind kind;
    } cases[] = {
        {db::Error("disk I/O error", SQLITE_IOERR_READ, EIO), Kind::IoError},
        {db::Error("disk I/O error", SQLITE_IOERR_WRITE, EROFS), Kind::ReadOnly},
        {db::Error("disk I/O error", SQLITE_IOERR_WRITE, ENOSPC), Kind::DiskFull},
        {db::Error("unable to open database file", SQLITE_CANTOPEN, ENOTDIR), Kind::MissingFile},
        {db::Error("attempt to write a readonly database", SQLITE_READONLY_DBMOVED), Kind::MissingFile},
        {db::Error("string or blob too big", SQLITE_TOOBIG), Kind::TooLong},
        {db::Error("table student has no column named Course", SQLITE_ERROR), Kind::MissingField},
        {db::Error("bad parameter or other API misuse", SQLITE_MISUSE), Kind::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store::kindName(store::failureKind(c.error)), store::kindName(c.kind)) << c.error.what();
    }
    const store::PasswordError hashing("the password library could not start", SQLITE_ERROR);
    EXPECT_EQ(store::kindName(store::failureKind(hashing)), store::kindName(Kind::PasswordLibrary));
}

class OpenFailures : public test::ScreenTest {
protected:
    // Logs in, as the first thing a user does, and returns the box shown.
    test::Box logIn(const std::function<void()>& during = {})
    {
        boxes.clear();
        gui::Screen* screen = gui::show(gui::ScreenId::Form2);
        test::control<QLineEdit>(screen, "Text1")->setText("clerk");
        test::control<QLineEdit>(screen, "Text2")->setText("secret");
        if (during)
            during();
        else
            test::click(screen, "Command2");
        EXPECT_EQ(boxes.boxes().size(), 1u);
        return boxes.boxes().empty() ? test::Box{} : boxes.boxes().back();
    }

    void clickLogIn() { test::click(gui::loadedScreen(gui::ScreenId::Form2), "Command2"); }

    void expectTold(const test::Box& told, Kind kind, const char* detail)
    {
        EXPECT_EQ(told, test::storeFailure("Error connecting to the database: ", kind, detail, "Database Error"))
            << store::kindName(kind);
    }
};

TEST_F(OpenFailures, AMissingFolderIsAMissingFile)
{
    fs::remove_all(records.file().parent_path());
    expectTold(logIn(), Kind::MissingFile, "unable to open database file");
}

TEST_F(OpenFailures, AFolderThisAccountMayNotEnterIsNoPermissionNotAMissingFile)
{
    const fs::path folder = records.file().parent_path();
    if (::geteuid() == 0) {
        // Root passes every permission check: the click runs as an account the folder is not open
        // to, and root takes its own place back after.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        expectTold(logIn([&] {
                       ASSERT_EQ(::seteuid(65534), 0);
                       clickLogIn();
                       ASSERT_EQ(::seteuid(0), 0);
                   }),
                   Kind::NoPermission, "unable to open database file");
    } else {
        fs::permissions(folder, fs::perms::none, fs::perm_options::replace);
        const test::Box told = logIn();
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        expectTold(told, Kind::NoPermission, "unable to open database file");
    }
}

TEST_F(OpenFailures, AFolderInPlaceOfTheFileCannotBeOpened)
{
    fs::remove(records.file());
    fs::create_directory(records.file());
    expectTold(logIn(), Kind::CannotOpen, "unable to open database file");
}

TEST_F(OpenFailures, NoMemoryForTheStoreIsOutOfMemory)
{
    const sqlite3_int64 before = sqlite3_hard_heap_limit64(sqlite3_memory_used() + 1);
    const test::Box told = logIn();
    sqlite3_hard_heap_limit64(before);
    EXPECT_TRUE(told.prompt.startsWith("Error connecting to the database: " + gui::failureWords(Kind::OutOfMemory)))
        << told.prompt.toStdString();
    EXPECT_EQ(test::detailLine(told.prompt), "out of memory");
}

} // namespace
