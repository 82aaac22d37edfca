// The administrator's tool never hurts the records: the ways one mistyped command once destroyed
// them, reported a loss as success or locked the office out, each as the administrator meets it.
// No command writes over the records file or a copy of them, every file the tool makes is the
// office's to read and write, import takes nothing the screens cannot reach or the store cannot
// go on from, check tells of every backup that is missing, old, early or half made, and each
// message says what really happened.
#include "AdminFixture.h"
#include "Faults.h"

#include "store/Copies.h"
#include "store/Students.h"
#include "sys/Fd.h"
#include "upkeep/Backup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test::Admin;
using test::Outcome;
using test::Rows;

bool says(const Outcome& outcome, const std::string& words)
{
    return outcome.out.find(words) != std::string::npos;
}

struct stat statOf(const fs::path& file)
{
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st;
}

std::string backupOf(sys_days day)
{
    return upkeep::backupName(year_month_day{day});
}

TEST_F(Admin, NoCommandWritesOverTheRecordsOrACopyOfThem)
{
    const QString records = QString::fromStdString(this->records.file().string());
    ASSERT_EQ(run({"backup", records, path("old.mdb")}).exitCode, 0);
    this->records.exec("INSERT INTO student (Name) VALUES ('after the backup')");
    fs::copy_file(folder() / "old.mdb", folder() / "kestran.mdb.before-restore-20260314-090000");
    fs::create_symlink(this->records.file(), folder() / "link.mdb");
    fs::create_hard_link(this->records.file(), folder() / "hard.mdb");
    fs::create_symlink(folder() / "old.mdb", folder() / "old-link.mdb");
    const std::string aside = "kestran.mdb.before-restore-20260314-090000";
    const fs::path backups = folder() / "backups";
    const std::string today = upkeep::backupName(upkeep::today());
    ASSERT_EQ(run({"backup"}).exitCode, 0);

    const struct {
        QStringList arguments;
        std::string said;
    } cases[] = {
        // The two paths swapped: the old copy would take the records file's place.
        {{"backup", path("old.mdb"), records},
         records.toStdString() + " is the records file " + records.toStdString() +
             ", which a backup never replaces. Nothing was copied: name a new file"},
        {{"backup", records, path("link.mdb")},
         (folder() / "link.mdb").string() + " is the records file " + records.toStdString() + ", which"},
        {{"backup", records, path("hard.mdb")}, (folder() / "hard.mdb").string() + " is the records file"},
        // The file a backup copies, by another name.
        {{"backup", path("old-link.mdb"), path("old.mdb")},
         (folder() / "old.mdb").string() + " is the records file " + (folder() / "old-link.mdb").string() +
             " itself: its copy goes to another file. Nothing was copied"},
        // Any other database: a backup, a copy a restore kept aside.
        {{"backup", records, path(aside)},
         aside +
             " holds a database already (a records file, a backup, or a copy a restore kept aside), which a "
             "backup never replaces. Nothing was copied: name a new file"},
        {{"backup", path("old.mdb"), path("backups/" + today)}, today + " holds a database already"},
        {{"backup"},
         "today's backup " + (backups / today).string() +
             " is there already and is kept. To make another copy now, name it, for example: kestran-admin backup " +
             records.toStdString() + " " + (backups / today).replace_extension().string() + "-2.mdb"},
        {{"export", "students", records},
         records.toStdString() + " is the records file itself: nothing was written. Choose another name"},
        {{"export", "students", path("link.mdb")}, "link.mdb is the records file itself: nothing was written"},
        {{"export", "teachers", path("old.mdb")},
         "old.mdb holds a database (a records file, a backup, or a copy a restore kept aside), which an export never "
         "replaces: nothing was written. Choose another name"},
        {{"export", "teachers", path(aside)}, aside + " holds a database"},
    };
    std::map<fs::path, std::string> before;
    for (const fs::path& file : {this->records.file(), folder() / "old.mdb", folder() / aside, backups / today})
        before[file] = test::fileBytes(file);
    const struct stat recordsBefore = statOf(this->records.file());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(says(result, c.said)) << result.out;
        for (const auto& [file, bytes] : before)
            EXPECT_TRUE(test::fileBytes(file) == bytes) << file << " changed";
        const struct stat recordsNow = statOf(this->records.file());
        EXPECT_EQ(recordsNow.st_mode, recordsBefore.st_mode);
        EXPECT_EQ(recordsNow.st_uid, recordsBefore.st_uid);
        EXPECT_EQ(recordsNow.st_gid, recordsBefore.st_gid);
        EXPECT_TRUE(fs::is_symlink(folder() / "link.mdb"));
    }

    // The program's own records file, too damaged to look like a database, is never a backup's
    // destination either.
    std::ofstream(this->records.file(), std::ios::trunc) << "not a database any more";
    const Outcome result = run({"backup", path("old.mdb"), records});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(says(result,
                     records.toStdString() + " is the records file " + records.toStdString() +
                         ", which a backup never replaces. Nothing was copied: name a new file"))
        << result.out;
    EXPECT_EQ(test::fileBytes(this->records.file()), "not a database any more");
}

// As the setup makes the records file: the folder's group, the file's mode (0660 as the package
// has it), whoever runs the tool and whatever the backup's own owner and mode.
TEST_F(Admin, EveryFileTheToolMakesIsTheOfficesToReadAndWrite)
{
    const struct stat folderStat = statOf(folder());
    const bool root = ::geteuid() == 0;
    // A group of nobody's: root can give a file to it, to stand for a group other than the folder's.
    const gid_t otherGroup = 4242;
    const auto isTheOffices = [&](const fs::path& file, mode_t mode) {
        const struct stat st = statOf(file);
        EXPECT_EQ(st.st_mode & 07777, mode) << file;
        EXPECT_EQ(st.st_gid, folderStat.st_gid) << file;
    };
    if (root) {
        ASSERT_EQ(::chown(records.file().c_str(), 0, otherGroup), 0);
    }
    fs::permissions(records.file(), static_cast<fs::perms>(0640), fs::perm_options::replace);
    Outcome result = run({"check"});
    EXPECT_EQ(result.exitCode, 1);
    if (root) {
        EXPECT_TRUE(says(result, "PROBLEM: the records file belongs to the group 4242, not to its folder's group"))
            << result.out;
        // A copy is the folder's group's, not the file's.
        ASSERT_EQ(run({"backup", QString::fromStdString(records.file().string()), path("early.mdb")}).exitCode, 0);
        isTheOffices(folder() / "early.mdb", 0640);
        ASSERT_EQ(::chown(records.file().c_str(), 0, folderStat.st_gid), 0);
        result = run({"check"});
    }
    EXPECT_TRUE(says(result,
                     "cannot read and write it (mode 0640): the other accounts of the office cannot save their "
                     "work. Fix it with: chmod g+rw " +
                         records.file().string()))
        << result.out;
    fs::permissions(records.file(), static_cast<fs::perms>(0660), fs::perm_options::replace);

    // A backup copied by root, or kept to one account, put back where there is no records file.
    ASSERT_EQ(run({"backup", QString::fromStdString(records.file().string()), path("copy.mdb")}).exitCode, 0);
    isTheOffices(folder() / "copy.mdb", 0660);
    fs::permissions(folder() / "copy.mdb", static_cast<fs::perms>(0644), fs::perm_options::replace);
    if (root) {
        ASSERT_EQ(::chown((folder() / "copy.mdb").c_str(), 0, otherGroup), 0);
    }
    fs::remove(records.file());
    result = run({"restore", "--yes", path("copy.mdb")});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    isTheOffices(records.file(), 0660);
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Asha"}, {"Bilal"}}));

    result = run({"backup"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    isTheOffices(folder() / "backups" / upkeep::backupName(upkeep::today()), 0660);
    ASSERT_EQ(run({"export", "students", path("students.csv")}).exitCode, 0);
    isTheOffices(folder() / "students.csv", 0660);
}

TEST_F(Admin, ImportTakesOffOnlyTheApostropheExportPutThere)
{
    // Typed by hand: an apostrophe that guards nothing belongs to the text.
    std::ofstream(folder() / "in.csv", std::ios::binary)
        << "Name,Course\n'=1+1,''Tis\n'-3+cmd|' /C calc'!A0,'@home\n\"'\tx\",'t Hart\n's-Gravenhage,'\n";
    Outcome result = run({"import", "students", path("in.csv")});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(records.rows("SELECT Name, Course FROM student WHERE ID > 12 ORDER BY ID"),
              (Rows{{"=1+1", "'Tis"}, {"-3+cmd|' /C calc'!A0", "@home"}, {"\tx", "'t Hart"}, {"'s-Gravenhage", "'"}}));

    // Written by export: each text comes back as it was, and a spreadsheet runs none of them.
    const std::vector<std::pair<std::string, std::string>> written{
        {"-1+1", "'-1+1"},
        {"-3+cmd|' /C calc'!A0", "'-3+cmd|' /C calc'!A0"},
        {"+44 20", "'+44 20"},
        {"=SUM(A1:A9)", "'=SUM(A1:A9)"},
        {"@x", "'@x"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"'t Hart", "''t Hart"},
        {"'=x", "''=x"},
        {"'", "''"},
        {"-", "'-"},
        {"-12", "-12"},
        {"-1.5e-3", "-1.5e-3"},
        {"t'Hart", "t'Hart"},
    };
    records.exec("DELETE FROM student");
    for (const auto& [text, field] : written) {
        std::string quoted;
        for (const char c : text)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        records.exec("INSERT INTO student (Name) VALUES ('" + quoted + "')");
    }
    const Rows stored = records.rows("SELECT ID, Name FROM student ORDER BY ID");
    ASSERT_EQ(run({"export", "students", path("out.csv")}).exitCode, 0);
    const std::string csv = test::fileBytes((folder() / "out.csv").string());
    for (const auto& [text, field] : written) {
        std::string quoted = "\"";
        for (const char c : field)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        EXPECT_NE(csv.find(",\"" + quoted.substr(1) + "\","), std::string::npos) << text << " not written as " << field;
    }
    records.exec("DELETE FROM student");
    result = run({"import", "students", path("out.csv")});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(records.rows("SELECT ID, Name FROM student ORDER BY ID"), stored);
}

// The largest ID import takes still leaves the store room to admit students after it for ever.
TEST_F(Admin, AfterTheLargestImportedIdTheProgramStillAdmitsAndCheckWarnsOnlyNearTheEnd)
{
    ASSERT_EQ(run({"backup"}).exitCode, 0);
    std::ofstream(folder() / "in.csv", std::ios::binary) << "ID,Name\n999999999999999,Last\n";
    Outcome result = run({"import", "students", path("in.csv")});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    store::NewStudent student;
    student.name = "Next";
    store::admitStudent(student);
    EXPECT_EQ(records.rows("SELECT ID FROM student WHERE Name = 'Next'"), (Rows{{"1000000000000000"}}));
    result = run({"check"});
    EXPECT_EQ(result.exitCode, 0) << result.out;

    // Put there by another program: IDs near the store's end, kept by the sequence after the row
    // went.
    records.exec("UPDATE sqlite_sequence SET seq = 9223372036854775000 WHERE name = 'student'");
    result = run({"check"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(says(result,
                     "PROBLEM: the IDs of the table student are near their end: the highest given is "
                     "9223372036854775000, so 807 more can be given, and after them every new row is refused"))
        << result.out;
    EXPECT_FALSE(says(result, "table Teacher")) << result.out;
}

TEST_F(Admin, CheckCallsTheBackupsSoundOnlyWhenARecentOneIsThereAndNoneIsEarlyOrHalfMade)
{
    const sys_days today = sys_days(upkeep::today());
    const fs::path backups = folder() / "backups";
    const QString records = QString::fromStdString(this->records.file().string());
    const auto check = [&] { return run({"check"}); };

    Outcome result = check();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(says(result,
                     "last backup: none\nPROBLEM: there is no backup in " + backups.string() +
                         ": the program makes one at the first log-in of each day, and kestran-admin backup "
                         "makes one now\nNOT SOUND"))
        << result.out;

    ASSERT_EQ(run({"backup", records, path("backups/" + backupOf(today - days(3)))}).exitCode, 0);
    result = check();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(says(result,
                     "PROBLEM: the newest backup, " + (backups / backupOf(today - days(3))).string() +
                         ", is 3 days old: none has been made since "))
        << result.out;

    ASSERT_EQ(run({"backup", records, path("backups/" + backupOf(today - days(2)))}).exitCode, 0);
    result = check();
    EXPECT_EQ(result.exitCode, 0) << result.out;

    // A clock set ahead for a while left a backup dated next year: it is not the last backup.
    const fs::path early = backups / backupOf(today + days(365));
    fs::copy_file(backups / backupOf(today - days(2)), early);
    result = check();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(says(result, "last backup: " + (backups / backupOf(today - days(2))).string() + "\n")) << result.out;
    EXPECT_TRUE(says(result, "PROBLEM: the backup " + early.string() + " is dated ")) << result.out;
    EXPECT_TRUE(says(result,
                     "While it has that name, no backup is made on that day. Give it another name: mv " +
                         early.string() + " " + early.string() + ".made-early"))
        << result.out;
    fs::rename(early, early.string() + ".made-early");

    // What a backup and a restore that were killed left; one copy still being made is not theirs.
    const std::vector<fs::path> stopped{backups / ".kestran-2026-03-14.mdb.partial-4242",
                                        backups / ".kestran-2026-03-14.mdb.partial-4242-journal",
                                        folder() / "kestran.mdb.restoring"};
    for (const fs::path& file : stopped)
        std::ofstream(file) << std::string(4096, 'x');
    const fs::path working = backups / ".kestran-2026-03-15.mdb.partial-4343";
    {
        const sys::Fd made = store::newCopyFile(this->records.file(), working);
        ASSERT_TRUE(made);
        result = check();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(says(result,
                         "PROBLEM: " + stopped[0].string() +
                             " was left by a backup that was stopped before it ended: the next backup removes "
                             "it\n"))
            << result.out;
        EXPECT_TRUE(says(result,
                         "PROBLEM: " + stopped[2].string() +
                             " was left by a restore that was stopped before it ended: the next backup or "
                             "restore removes it\n"))
            << result.out;
        EXPECT_FALSE(says(result, working.filename().string())) << result.out;

        ASSERT_EQ(run({"backup", records, path("backups/" + backupOf(today - days(1)))}).exitCode, 0);
        for (const fs::path& file : stopped)
            EXPECT_FALSE(fs::exists(file)) << file;
        EXPECT_TRUE(fs::exists(working)) << "a copy still being made is left to its run";
    }
    fs::remove(working);
    result = check();
    EXPECT_EQ(result.exitCode, 0) << result.out;
}

// The faults no test once caught: a failed backup reported as made, and an integrity check that
// decided nothing because the only damaged file could not be read at all.
TEST_F(Admin, BackupCheckAndRestoreHeedTheIntegrityCheck)
{
    const QString records = QString::fromStdString(this->records.file().string());
    ASSERT_EQ(run({"backup", records, path("good.mdb")}).exitCode, 0);
    ASSERT_EQ(run({"backup"}).exitCode, 0);
    const Rows before = this->records.rows(test::allStudents);
    fs::copy_file(folder() / "good.mdb", folder() / "damaged.mdb");
    test::damageIndex(folder() / "damaged.mdb");
    const std::string verdict = test::integrityCheck(folder() / "damaged.mdb");
    ASSERT_NE(verdict.find("index student_course"), std::string::npos) << verdict;

    Outcome result = run({"restore", path("damaged.mdb")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(says(result, (folder() / "damaged.mdb").string() + " is not a sound backup: " + verdict)) << result.out;
    EXPECT_EQ(this->records.rows(test::allStudents), before);

    test::damageIndex(this->records.file());
    EXPECT_EQ(this->records.rows(test::allStudents), before) << "every row still reads";
    result = run({"check"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(says(result, "\nPROBLEM: the integrity check failed: " + verdict + "\nNOT SOUND\n")) << result.out;

    result = run({"backup", records, path("copy.mdb")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(says(result, "kestran-admin: the copy of " + records.toStdString() + " failed its check: " + verdict))
        << result.out;
    test::corruptPages(this->records.file());
    result = run({"backup", records, path("copy.mdb")});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_TRUE(says(result, "kestran-admin: ")) << result.out;
    EXPECT_FALSE(says(result, "backup made")) << result.out;
    for (const auto& entry : fs::directory_iterator(folder()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".copy.mdb"))
            << entry.path() << ": a failed backup leaves nothing behind";
    EXPECT_FALSE(fs::exists(folder() / "copy.mdb"));
}

// Each message of a command that could not do its work says what really happened.
TEST_F(Admin, EachMessageSaysWhatReallyHappened)
{
    const QString records = QString::fromStdString(this->records.file().string());
    Outcome result = run({"restore", records});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(says(result,
                     "kestran-admin: " + records.toStdString() +
                         " is the records file itself: a restore puts a backup in its place. Name a backup, "
                         "for example one in " +
                         (folder() / "backups").string() + "\n"))
        << result.out;

    // Rows deleted from a file of another layout keep the IDs they had, whatever they were.
    this->records.exec("INSERT INTO student_bin (ID, Name, Deleted_at) VALUES ('A-7', 'Text', '2026-03-01 10:00:00'), "
                       "(2.5, 'Real', '2026-03-02 10:00:00'), (NULL, 'None', '2026-03-03 10:00:00'), "
                       "(12, 'Whole', '2026-03-04 10:00:00')");
    result = run({"bin", "list"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out,
              "student A-7  deleted 2026-03-01 10:00:00 UTC  Text\n"
              "student 2.5  deleted 2026-03-02 10:00:00 UTC  Real\n"
              "student (no ID)  deleted 2026-03-03 10:00:00 UTC  None\n"
              "student 12  deleted 2026-03-04 10:00:00 UTC  Whole\n"
              "4 rows in the bin\n");

    // A sound backup of a file whose tables give no IDs of their own has no sequence of IDs.
    const fs::path plain = folder() / "plain.mdb";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(plain.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE users (Username TEXT, Password TEXT); CREATE TABLE student (ID INTEGER "
                               "PRIMARY KEY, Name TEXT, Father_name TEXT, Mother_name TEXT, Gender TEXT, Mobile_no "
                               "TEXT, Email_id TEXT, Course TEXT, Duration TEXT, Address TEXT); CREATE TABLE Teacher "
                               "(ID INTEGER PRIMARY KEY, Name TEXT, Gender TEXT, Contact_no TEXT, Email_id TEXT, Field "
                               "TEXT, Experience TEXT, Address TEXT); INSERT INTO student (ID, Name) VALUES (3, 'Old')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    result = run({"restore", "--yes", QString::fromStdString(plain.string())});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(says(result, "restored " + records.toStdString() + " from " + plain.string() + "\n")) << result.out;
    EXPECT_EQ(this->records.rows("SELECT ID, Name FROM student"), (Rows{{"3", "Old"}}));
}

} // namespace
