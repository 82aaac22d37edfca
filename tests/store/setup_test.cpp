// The setup code: a records file from nothing, and nothing lost when it runs on one that exists.
#include "TempRecords.h"

#include "store/Setup.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using test::Rows;
namespace fs = std::filesystem;

TEST(Setup, MakesTheFolderTheFileAndTheThreeTables)
{
    test::TempRecords records(false);
    ASSERT_FALSE(fs::exists(records.file()));
    store::createRecordsFile(records.file());

    EXPECT_EQ(records.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                           "ORDER BY name"),
              (Rows{{"Teacher"}, {"student"}, {"users"}}));
    EXPECT_EQ(records.rows("PRAGMA journal_mode"), (Rows{{"delete"}}));
    EXPECT_EQ(fs::status(records.file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(records.rows("SELECT group_concat(name, ',') FROM pragma_table_info('student')"),
              (Rows{{"ID,Name,Father_name,Mother_name,Gender,Mobile_no,Email_id,Course,Duration,Address"}}));
    EXPECT_EQ(records.rows("SELECT group_concat(name, ',') FROM pragma_table_info('Teacher')"),
              (Rows{{"ID,Name,Gender,Contact_no,Email_id,Field,Experience,Address"}}));
    EXPECT_EQ(records.rows("SELECT group_concat(name, ',') FROM pragma_table_info('users')"),
              (Rows{{"Username,Password"}}));
}

TEST(Setup, RunningItAgainKeepsEveryRow)
{
    test::TempRecords records;
    records.exec("INSERT INTO users VALUES ('ann', 'h'); INSERT INTO student (Name) VALUES ('Asha');"
                 "INSERT INTO Teacher (Name) VALUES ('T')");
    const Rows before = records.rows("SELECT * FROM student UNION ALL SELECT ID, Name, 0,0,0,0,0,0,0,0 FROM Teacher");
    store::createRecordsFile(records.file());
    store::createRecordsFile(records.file());
    EXPECT_EQ(records.rows("SELECT * FROM student UNION ALL SELECT ID, Name, 0,0,0,0,0,0,0,0 FROM Teacher"), before);
    EXPECT_EQ(records.rows("SELECT * FROM users"), (Rows{{"ann", "h"}}));
}

TEST(Setup, UserNamesMatchWhateverTheirCaseAndDeletedIdsAreNotGivenAgain)
{
    test::TempRecords records;
    records.exec("INSERT INTO users VALUES ('Ann', 'h');"
                 "INSERT INTO student (Name) VALUES ('a'), ('b'); DELETE FROM student WHERE ID = 2;"
                 "INSERT INTO student (Name) VALUES ('c')");
    EXPECT_EQ(records.rows("SELECT count(*) FROM users WHERE Username = 'aNN'"), (Rows{{"1"}}));
    EXPECT_EQ(records.rows("SELECT ID FROM student ORDER BY ID"), (Rows{{"1"}, {"3"}}));
}

} // namespace
