// kestran-admin history, undo, purge and erase as the administrator runs them.
#include "AdminFixture.h"

#include "upkeep/Backup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <pwd.h>
#include <unistd.h>

namespace {

using test::Rows;

// Adds a fixed set of history and bin rows to test::Admin's records file.
class AdminHistory : public test::Admin {
protected:
    // Changes 1 to 3: Bilal's name twice, then Asha deleted.
    void threeChanges()
    {
        // This adds two history rows for student 12, changes 1 (Name) and 2 (Course), a month
        // apart, with values stored JSON-quoted. Student 7 is also copied into student_bin with a
        // deletion time.
        records.exec("INSERT INTO history (At, Account, Action, Table_name, Row_id, Field, Old_value, New_value) "
                     "VALUES ('2026-01-05 10:00:00', 'ann', 'update', 'student', 12, 'Name', '\"Bil\"', '\"Bilal\"'),"
                     "('2026-02-05 10:00:00', 'bob', 'edit', 'student', 12, 'Course', '\"Art\"', '\"Law\"');"
                     "INSERT INTO student_bin SELECT *, '2026-01-01 00:00:00' FROM student WHERE ID = 7");
    }
};

TEST_F(AdminHistory, HistoryListsNewestFirstNarrowedAsAskedAndAsJson)
{
    threeChanges();
    // The filters combine: only rows matching both the table and the ID, newest first.
    const test::Outcome json = run({"history", "--json", "--table", "student", "--id", "12"});
    ASSERT_EQ(json.exitCode, 0) << json.out;
    const QJsonArray changes = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
    ASSERT_EQ(changes.size(), 2) << json.out;
    const QJsonObject newest = changes[0].toObject();
    // keys() comes sorted, so this checks the exact set of keys.
    EXPECT_EQ(newest.keys(), (QStringList{"action", "change", "field", "id", "new", "old", "table", "user", "when"}));
    EXPECT_EQ(newest["change"].toInt(), 2);
    EXPECT_EQ(newest["when"].toString(), "2026-02-05T10:00:00Z");
    EXPECT_EQ(newest["user"].toString(), "bob");
    EXPECT_EQ(newest["id"].toInt(), 12);
    // The stored "\"Art\"" comes out unquoted as Art.
    EXPECT_EQ(newest["old"].toString(), "Art");
    EXPECT_EQ(changes[1].toObject()["change"].toInt(), 1);

    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(run({"history", "--json", "--user", "ann"}).out))
                  .array()
                  .size(),
              1);
    // The cutoff falls between the two changes, so only change 2 is left.
    EXPECT_EQ(
        QJsonDocument::fromJson(QByteArray::fromStdString(run({"history", "--json", "--since", "2026-02-01"}).out))
            .array()
            .size(),
        1);
    // A date not in YYYY-MM-DD form, or an ID that is not a number, is a usage error, exit 2.
    EXPECT_EQ(run({"history", "--since", "5 Feb"}).exitCode, 2);
    EXPECT_EQ(run({"history", "--id", "x"}).exitCode, 2);
}

TEST_F(AdminHistory, UndoPutsTheFieldBackAsTheSystemAccountAndRefusesWhatChangedSince)
{
    threeChanges();
    // Name no longer holds change 1's new value. Course still holds change 2's.
    records.exec("UPDATE student SET Name = 'Bill', Course = 'Law' WHERE ID = 12");
    const std::string before = records.rows("SELECT count(*) FROM history")[0][0];
    // Undo compares the field with the change's new value. On a mismatch it exits 1 and writes no
    // history row.
    const test::Outcome refused = run({"undo", "1"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("no longer holds \"Bilal\" (it holds \"Bill\")"), std::string::npos) << refused.out;
    EXPECT_EQ(records.rows("SELECT count(*) FROM history")[0][0], before) << "nothing written";

    const test::Outcome done = run({"undo", "2"});
    ASSERT_EQ(done.exitCode, 0) << done.out;
    EXPECT_EQ(records.rows("SELECT Course FROM student WHERE ID = 12"), (Rows{{"Art"}}));
    // The undo is recorded under the account running the test, with Undoes pointing at change 2.
    EXPECT_EQ(records.rows("SELECT Account, Action, Undoes FROM history ORDER BY Change DESC LIMIT 1"),
              (Rows{{getpwuid(getuid())->pw_name, "undo", "2"}}));
    EXPECT_EQ(run({"undo", "2"}).exitCode, 1) << "the field holds the old value again";
    // A change number that is not a number gives exit 2.
    EXPECT_EQ(run({"undo", "many"}).exitCode, 2);
}

TEST_F(AdminHistory, PurgeRemovesOnlyWhatIsOlderThanTheDay)
{
    threeChanges();
    // The cutoff falls between changes 1 and 2. Change 1 goes, and the bin row, deleted earlier
    // than the cutoff, goes too.
    const test::Outcome purged = run({"purge", "--before", "2026-02-01"});
    ASSERT_EQ(purged.exitCode, 0) << purged.out;
    EXPECT_EQ(records.rows("SELECT Change FROM history"), (Rows{{"2"}}));
    EXPECT_EQ(records.rows("SELECT count(*) FROM student_bin"), (Rows{{"0"}}));
    // --before is required.
    EXPECT_EQ(run({"purge"}).exitCode, 2);
}

TEST_F(AdminHistory, EraseTakesThePersonOutForGoodAndNamesTheBackupsThatStillHoldThem)
{
    threeChanges();
    // An unknown ID gives exit 1.
    EXPECT_EQ(run({"erase", "student", "999"}).exitCode, 1);
    const std::filesystem::path folder = upkeep::backupFolder(records.file());
    std::filesystem::create_directories(folder);
    // This first backup still holds student 12 as a row.
    std::filesystem::copy_file(records.file(), folder / "kestran-2026-01-02.mdb");
    records.exec("DELETE FROM student WHERE ID = 12");
    // This second backup has no row for 12, but its history rows still name the student.
    std::filesystem::copy_file(records.file(), folder / "kestran-2026-01-03.mdb");
    // A live row is put back, so the erase has a row to remove.
    records.exec("INSERT INTO student (ID, Name) VALUES (12, 'Bilal')");

    const test::Outcome erased = run({"erase", "student", "12"});
    ASSERT_EQ(erased.exitCode, 0) << erased.out;
    EXPECT_NE(erased.out.find("kestran-2026-01-02.mdb"), std::string::npos) << erased.out;
    EXPECT_NE(erased.out.find("kestran-2026-01-03.mdb"), std::string::npos) << "its history names the person";
    EXPECT_EQ(records.rows("SELECT count(*) FROM student WHERE ID = 12"), (Rows{{"0"}}));
    // Only the erase's own history row is left for 12, with field and values empty (NULL shows as
    // <null>).
    EXPECT_EQ(records.rows("SELECT Action, Table_name, Row_id, Field, Old_value, New_value FROM history "
                           "WHERE Row_id = 12"),
              (Rows{{"erase", "student", "12", "<null>", "<null>", "<null>"}}));
    // Erasing again still succeeds, since the only trace left names no one.
    EXPECT_EQ(run({"erase", "student", "12"}).exitCode, 0) << "the erasure's own trace is no person";
}

} // namespace

namespace {

// A file made before there was a history takes changes unrecorded until the setup adds it; check
// says so meanwhile.
TEST_F(AdminHistory, CheckTellsAFileWithoutAHistoryAndSetupAddsIt)
{
    // Dropping the table makes a file like one made before histories were kept.
    records.exec("DROP TABLE history");
    const test::Outcome before = run({"check"});
    EXPECT_NE(before.out.find("keeps no history of changes"), std::string::npos) << before.out;
    // Setup on the existing file adds the history table.
    ASSERT_EQ(run({"setup", QString::fromStdString(records.file().string())}).exitCode, 0);
    const test::Outcome after = run({"check"});
    EXPECT_EQ(after.out.find("keeps no history"), std::string::npos) << after.out;
    // The new table starts empty.
    EXPECT_NE(after.out.find("history: 0 rows"), std::string::npos) << after.out;
}

} // namespace
