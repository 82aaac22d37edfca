// Backups: made at the first successful log-in of a day (on a clock the test sets), sound and
// as private as the records file, refused when the copy is damaged, rotated to the last 30 days
// and one a month for a year; a backup that fails never stops the log-in.
#include "Boxes.h"
#include "Faults.h"
#include "ScreenTest.h"

#include "store/ConnectionStrings.h"
#include "store/Password.h"
#include "upkeep/Backup.h"

#include <sys/stat.h>

#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test::Rows;

// The test's fixed today. Backup names such as kestran-2026-03-14.mdb follow from it.
constexpr year_month_day day1{year{2026}, month{3}, day{14}};

// Collects bare file names, not recursively, into a set so comparisons ignore the order in which
// the directory lists them.
std::set<std::string> filesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class Backups : public test::ScreenTest {
protected:
    Backups()
    {
        standIn(gui::ScreenId::Form4);
        // One user whose stored hash matches the password logIn types, and two students that a
        // restored backup must later hold.
        records.exec("INSERT INTO users VALUES ('clerk', '" + store::hashPassword("secret") +
                     "'); INSERT INTO student (Name, Course) VALUES ('Asha', 'BSc'), ('Ravi', 'BA')");
        // The backup code reads the date through this hook, so assigning today moves the test's
        // clock. The destructor clears the hook so later tests get the real date again.
        upkeep::setToday([this] { return today; });
    }
    ~Backups() override { upkeep::setToday({}); }

    fs::path folder() const { return upkeep::backupFolder(records.file()); }
    void logIn()
    {
        // A full log-in through the screens, typed and clicked as a user would.
        gui::Screen* screen = gui::show(gui::ScreenId::Form2);
        test::type(screen, "Text1", "clerk");
        test::type(screen, "Text2", "secret");
        // Cleared just before the click, so each check sees only the boxes this log-in showed.
        boxes.clear();
        test::click(screen, "Command2");
        // Lets the test look at the backup folder only after the day's backup has finished.
        upkeep::waitForBackup();
        test::settle();
        // Unloading Form4 after each log-in leaves every logIn call starting from the same state.
        gui::unload(gui::ScreenId::Form4);
    }

    // Read by the clock hook; assigning it between log-ins changes the day the next log-in backs
    // up under.
    year_month_day today = day1;
};

TEST_F(Backups, TheFirstLogInOfEachDayMakesOneSoundPrivateCopy)
{
    // Mode 0640 on the records file. The copy is checked below to carry the same mode and owner.
    fs::permissions(records.file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    logIn();
    ASSERT_EQ(boxes.boxes(), std::vector{test::loginAccepted});
    ASSERT_EQ(filesIn(folder()), (std::set<std::string>{"kestran-2026-03-14.mdb"}));
    const fs::path copy = folder() / "kestran-2026-03-14.mdb";
    EXPECT_EQ(test::integrityCheck(copy), "ok");
    const std::string before = test::fileBytes(copy);

    // A row added after the day's backup. The second log-in that day must not copy it, but the
    // next day's backup must hold it.
    records.exec("INSERT INTO student (Name) VALUES ('after the backup')");
    logIn();
    EXPECT_EQ(test::fileBytes(copy), before) << "the day's backup is made once";

    // day1 plus one day gives 2026-03-15, a new day, so this log-in makes a second backup.
    today = year_month_day{sys_days(day1) + days(1)};
    logIn();
    EXPECT_EQ(filesIn(folder()), (std::set<std::string>{"kestran-2026-03-14.mdb", "kestran-2026-03-15.mdb"}));

    struct stat file {
    }, backup{}, dir{};
    ASSERT_EQ(::stat(records.file().c_str(), &file), 0);
    ASSERT_EQ(::stat(copy.c_str(), &backup), 0);
    ASSERT_EQ(::stat(folder().c_str(), &dir), 0);
    // Masking with 07777 compares the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    EXPECT_EQ(backup.st_mode & 07777, file.st_mode & 07777);
    EXPECT_EQ(backup.st_uid, file.st_uid);
    EXPECT_EQ(backup.st_gid, file.st_gid);
    // 0750 means the owner has full access, the group may read and enter, and others get nothing,
    // in line with the group read on the records file.
    EXPECT_EQ(dir.st_mode & 07777, 0750u) << "the folder opens to whoever may read the records";

    const fs::path second = folder() / "kestran-2026-03-15.mdb";
    test::TempRecords restored(false);
    fs::create_directories(restored.file().parent_path());
    // A plain byte copy of the second day's backup, opened as records. It must be a complete
    // database on its own, including the row added on the first day.
    fs::copy_file(second, restored.file());
    EXPECT_EQ(restored.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Asha"}, {"Ravi"}, {"after the backup"}}));
}

// The user hears of a backup that could not be made, not only the administrator on standard
// error: once a day, for a backup is tried at every log-in until one is made.
TEST_F(Backups, AFailedBackupIsToldOnceADayAndNeverStopsTheLogIn)
{
    // A file where the folder should be: no backup can be made there.
    std::ofstream(folder()) << "in the way";
    // Captures standard error around one log-in and returns what follows the fixed prefix, up to
    // the end of that line.
    const auto failed = [&] {
        ::testing::internal::CaptureStderr();
        logIn();
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string start = "kestran: today's backup was not made: ";
        const std::size_t at = said.find(start);
        EXPECT_NE(at, std::string::npos) << said;
        // When the prefix is missing, from is the length of the text, so substr returns an empty
        // string instead of throwing.
        const std::size_t from = at == std::string::npos ? said.size() : at + start.size();
        return QString::fromStdString(said.substr(from, said.find('\n', from) - from));
    };
    // The message names the records file by its name and then, in brackets, by its full path.
    const QString file =
        QString::fromStdString(store::recordsFileName()) + " (" + QString::fromStdString(records.file().string()) + ")";
    const auto told = [&](const QString& why) {
        return test::box("Today's backup of the records file " + file +
                             " could not be made. The records are as they were and you can go on working; tell the "
                             "administrator.\n\nDetails: " +
                             why,
                         gui::BoxKind::Warning, "Backup");
    };
    QString why = failed();
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(boxes.boxes(), (std::vector{test::loginAccepted, told(why)}));

    // Same day, same failure: only the acceptance box appears, though the backup was tried again.
    failed();
    EXPECT_EQ(boxes.boxes(), std::vector{test::loginAccepted}) << "told once a day";

    // On the next day the warning is shown again, with that day's reason.
    today = year_month_day{sys_days(day1) + days(1)};
    why = failed();
    EXPECT_EQ(boxes.boxes(), (std::vector{test::loginAccepted, told(why)}));

    // With the blocking file gone the folder can be made, so this log-in backs up under 2026-03-15
    // with no warning.
    fs::remove(folder());
    logIn();
    EXPECT_EQ(boxes.boxes(), std::vector{test::loginAccepted});
    EXPECT_TRUE(fs::exists(folder() / "kestran-2026-03-15.mdb"));
}

TEST_F(Backups, ADamagedCopyIsNeverKept)
{
    const fs::path dest = records.file().parent_path() / "copy.mdb";
    // Earlier contents at the destination, which a refused backup must not replace.
    std::ofstream(dest) << "yesterday's";
    test::corruptPages(records.file());
    EXPECT_THROW(upkeep::backUp(records.file(), dest), std::runtime_error);
    EXPECT_EQ(test::fileBytes(dest), "yesterday's") << "the earlier file stays as it was";
    EXPECT_EQ(filesIn(dest.parent_path()), (std::set<std::string>{"copy.mdb", "kestran.mdb"})) << "no leftovers";
    // The daily backup of the damaged file also throws, and nothing is left in the backup folder.
    EXPECT_THROW(upkeep::dailyBackup(records.file(), day1), std::runtime_error);
    EXPECT_TRUE(filesIn(folder()).empty());
}

TEST_F(Backups, RotationKeepsTheLastThirtyDaysAndTheNewestOfEachMonthForAYear)
{
    fs::create_directories(folder());
    // A backup every day for two years up to today, and files that are not the program's.
    const year_month_day last{year{2026}, month{3}, day{14}};
    // 731 files: one per day from 730 days before 2026-03-14 up to and including it.
    for (sys_days d = sys_days(last) - days(730); d <= sys_days(last); d += days(1))
        std::ofstream(folder() / upkeep::backupName(year_month_day{d}));
    // Names rotation must leave alone: an impossible date, an unpadded month and names of another
    // form.
    for (const char* other : {"notes.txt", "kestran-2026-02-30.mdb", "kestran-2025-1-01.mdb", "my-copy.mdb"})
        std::ofstream(folder() / other);

    upkeep::rotateBackups(folder(), last);

    std::set<std::string> expected{"notes.txt", "kestran-2026-02-30.mdb", "kestran-2025-1-01.mdb", "my-copy.mdb"};
    // Twenty-nine days back plus today keeps 2026-02-13 through 2026-03-14. February's newest,
    // 02-28, is already in that range, and March's newest is today.
    for (sys_days d = sys_days(last) - days(29); d <= sys_days(last); d += days(1))
        expected.insert(upkeep::backupName(year_month_day{d}));
    // The newest of each month back to March 2025 (within 365 days).
    for (const char* monthEnd : {"2025-03-31", "2025-04-30", "2025-05-31", "2025-06-30", "2025-07-31", "2025-08-31",
                                 "2025-09-30", "2025-10-31", "2025-11-30", "2025-12-31", "2026-01-31"})
        expected.insert(std::string("kestran-") + monthEnd + ".mdb");
    EXPECT_EQ(filesIn(folder()), expected);
    // The newest kept backup is today's.
    EXPECT_EQ(upkeep::latestBackup(folder()), folder() / "kestran-2026-03-14.mdb");
}

TEST_F(Backups, AClockSetAheadAgesTheHistoryByAWeekAtMost)
{
    fs::create_directories(folder());
    // Starts from the rotated two-year history, so expected begins as exactly what rotation keeps
    // for day1.
    for (sys_days d = sys_days(day1) - days(730); d <= sys_days(day1); d += days(1))
        std::ofstream(folder() / upkeep::backupName(year_month_day{d}));
    upkeep::rotateBackups(folder(), day1);
    std::set<std::string> expected = filesIn(folder());

    // Two log-ins on a clock a year ahead: the history ages as after a week shut and a day of use.
    today = year_month_day{sys_days(day1) + days(365)};
    // Two log-ins a year ahead must remove only eight of the oldest dailies, 2026-02-13 to
    // 2026-02-20. That is the 30-day window moved on by seven days and then one, while every
    // monthly newest stays.
    logIn();
    today = year_month_day{sys_days(day1) + days(366)};
    logIn();
    for (const char* gone : {"2026-02-13", "2026-02-14", "2026-02-15", "2026-02-16", "2026-02-17", "2026-02-18",
                             "2026-02-19", "2026-02-20"})
        expected.erase(std::string("kestran-") + gone + ".mdb");
    // The two new backups are named by the clock's dates.
    expected.insert({"kestran-2027-03-14.mdb", "kestran-2027-03-15.mdb"});
    EXPECT_EQ(filesIn(folder()), expected);
}

} // namespace
