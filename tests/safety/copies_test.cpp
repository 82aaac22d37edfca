// The copies of the records file the program makes beside it (a backup, the file a restore keeps
// aside, a restore's new file, an export), in a folder that every member of the office's group
// can write to: a link or a file someone else put in a copy's place is never written through, and
// a restore keeps the records file locked against every other copy of the program until it is
// done.
#include "Faults.h"
#include "TempRecords.h"

#include "store/Copies.h"
#include "sys/Fd.h"
#include "upkeep/Backup.h"
#include "upkeep/Check.h"
#include "upkeep/Records.h"
#include "upkeep/Restore.h"
#include "upkeep/Transfer.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;
using test::Rows;

const char* const allStudents = "SELECT * FROM student ORDER BY ID";

// Someone who can write to the folder, between the moment the program makes a file and the moment
// SQLite opens it: at the next connection this process opens, the file at `name` is replaced by a
// link to the target.
class LinkSwap {
public:
    LinkSwap(const fs::path& name, const fs::path& target)
    {
        name_ = name;
        target_ = target;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&swap));
    }
    ~LinkSwap() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&swap)); }
    LinkSwap(const LinkSwap&) = delete;
    LinkSwap& operator=(const LinkSwap&) = delete;

private:
    static int swap(sqlite3*, const char**, const sqlite3_api_routines*)
    {
        struct stat st {};
        if (::lstat(name_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ::unlink(name_.c_str());
            fs::create_symlink(target_, name_);
        }
        return SQLITE_OK;
    }
    static inline fs::path name_;
    static inline fs::path target_;
};

// A moment of the records file's life in this process, seen from below SQLite as a file system
// sees it: a shim over the system's own file layer, in place of it while this lives, that acts
// once. The first write of a page into the file: its journal is on the disk, and the file is
// locked against every other connection until the write is done (a restore putting its backup's
// pages in place). The first time a connection lets go of every lock on it once a restore's copy
// aside is on the disk: another copy of the program may then write.
class AtRecordsFile {
public:
    enum Event { FirstWrite, UnlockAfterCopyAside };
    AtRecordsFile(const fs::path& records, Event event, std::function<void()> act)
    {
        records_ = records;
        event_ = event;
        act_ = std::move(act);
        fired_ = false;
        copiedAside_ = false;
        real_ = sqlite3_vfs_find(nullptr);
        shim_ = *real_;
        shim_.iVersion = 2;
        shim_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        shim_.zName = "kestran-first-write";
        shim_.pNext = nullptr;
        shim_.xOpen = &open;
        shim_.xDelete = [](sqlite3_vfs*, const char* name, int sync) { return real_->xDelete(real_, name, sync); };
        shim_.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
            return real_->xAccess(real_, name, flags, out);
        };
        shim_.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
            return real_->xFullPathname(real_, name, size, out);
        };
        shim_.xDlOpen = nullptr;
        shim_.xDlError = nullptr;
        shim_.xDlSym = nullptr;
        shim_.xDlClose = nullptr;
        shim_.xRandomness = [](sqlite3_vfs*, int size, char* out) { return real_->xRandomness(real_, size, out); };
        shim_.xSleep = [](sqlite3_vfs*, int micro) { return real_->xSleep(real_, micro); };
        shim_.xCurrentTime = [](sqlite3_vfs*, double* now) { return real_->xCurrentTime(real_, now); };
        shim_.xGetLastError = [](sqlite3_vfs*, int size, char* out) { return real_->xGetLastError(real_, size, out); };
        shim_.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* now) { return real_->xCurrentTimeInt64(real_, now); };
        sqlite3_vfs_register(&shim_, 1);
    }
    ~AtRecordsFile() { sqlite3_vfs_unregister(&shim_); }
    AtRecordsFile(const AtRecordsFile&) = delete;
    AtRecordsFile& operator=(const AtRecordsFile&) = delete;

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool watched;
        bool aside;
    };
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
    static void at(sqlite3_file* file, Event event)
    {
        if (reinterpret_cast<File*>(file)->watched && event == event_ && !fired_) {
            fired_ = true;
            act_();
        }
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* shimmed = reinterpret_cast<File*>(file);
        shimmed->real = reinterpret_cast<sqlite3_file*>(shimmed + 1);
        std::error_code error;
        shimmed->watched = (flags & SQLITE_OPEN_MAIN_DB) && name && fs::equivalent(name, records_, error);
        const std::string opened = name ? name : "";
        shimmed->aside = (flags & SQLITE_OPEN_MAIN_DB) && opened.find(".before-restore-") != std::string::npos &&
            opened.ends_with(".partial");
        const int rc = real_->xOpen(real_, name, shimmed->real, flags, outFlags);
        shimmed->base.pMethods = shimmed->real->pMethods ? &methods_ : nullptr;
        return rc;
    }

    static inline fs::path records_;
    static inline Event event_ = FirstWrite;
    static inline std::function<void()> act_;
    static inline bool fired_ = false;
    static inline bool copiedAside_ = false;
    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs shim_{};
    static inline const sqlite3_io_methods methods_{
        1,
        [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
        [](sqlite3_file* f, void* out, int size, sqlite3_int64 at) {
            return real(f)->pMethods->xRead(real(f), out, size, at);
        },
        [](sqlite3_file* f, const void* in, int size, sqlite3_int64 offset) {
            at(f, FirstWrite);
            return real(f)->pMethods->xWrite(real(f), in, size, offset);
        },
        [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
        [](sqlite3_file* f, int flags) {
            if (reinterpret_cast<File*>(f)->aside)
                copiedAside_ = true;
            return real(f)->pMethods->xSync(real(f), flags);
        },
        [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
        [](sqlite3_file* f, int lock) {
            const int rc = real(f)->pMethods->xUnlock(real(f), lock);
            if (lock == SQLITE_LOCK_NONE && copiedAside_)
                at(f, UnlockAfterCopyAside);
            return rc;
        },
        [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        // Version 1: no shared memory (no WAL here) and no memory-mapped reads.
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
};

// Another copy of the program at work on the records file at one moment of a restore: the sqlite3
// shell, in a process of its own, tries one write without waiting.
class WriteWhileRestoring {
public:
    explicit WriteWhileRestoring(const fs::path& file, AtRecordsFile::Event when = AtRecordsFile::FirstWrite)
        : watch_(file, when, [file] {
              QProcess shell;
              shell.start(
                  "sqlite3",
                  {QString::fromStdString(file.string()), "INSERT INTO student (Name) VALUES ('written meanwhile')"});
              const bool ran = shell.waitForFinished(60000);
              tries_.push_back(!ran                        ? "the shell did not run"
                                   : shell.exitCode() == 0 ? "written"
                                                           : shell.readAllStandardError().toStdString());
          })
    {
        tries_.clear();
    }

    // What each try came to: "written", or what the shell said.
    static const std::vector<std::string>& tries() { return tries_; }

private:
    AtRecordsFile watch_;
    static inline std::vector<std::string> tries_;
};

// A kill at the worst moment: this process ends at once, as SIGKILL or a power cut would end it,
// when the records file is first written (a restore putting its backup in place), or when a copy
// is opened to be checked (a backup that has copied everything).
class KillAt {
public:
    enum Moment { RecordsWritten, CopyChecked };
    KillAt(const fs::path& records, Moment moment)
    {
        if (moment == RecordsWritten) {
            written_.emplace(records, AtRecordsFile::FirstWrite, [] { ::_exit(9); });
            return;
        }
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch));
    }
    ~KillAt()
    {
        if (!written_)
            sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&watch));
    }
    KillAt(const KillAt&) = delete;
    KillAt& operator=(const KillAt&) = delete;

private:
    static int watch(sqlite3* db, const char**, const sqlite3_api_routines*)
    {
        const char* name = sqlite3_db_filename(db, "main");
        const std::string file = name ? name : "";
        if (file.find(".partial-") != std::string::npos && sqlite3_db_readonly(db, "main") == 1)
            ::_exit(9);
        return SQLITE_OK;
    }
    std::optional<AtRecordsFile> written_;
};

class Copies : public ::testing::Test {
protected:
    Copies() { records.exec("INSERT INTO student (Name, Course) VALUES ('Asha', 'BSc'), ('Ravi', 'BA')"); }
    fs::path folder() const { return records.file().parent_path(); }

    test::TempRecords records;
};

TEST_F(Copies, NoOtherCopyOfTheProgramCanWriteWhileARestoreIsUnderWay)
{
    const fs::path backup = folder() / "good.mdb";
    upkeep::backUp(records.file(), backup);
    const Rows backedUp = records.rows(allStudents);
    records.exec("INSERT INTO student (Name) VALUES ('after the backup')");
    const Rows before = records.rows(allStudents);

    fs::path aside;
    {
        const WriteWhileRestoring other(records.file());
        aside = upkeep::restoreBackup(records.file(), backup).keptAside;
        ASSERT_EQ(WriteWhileRestoring::tries().size(), 1u);
        EXPECT_NE(WriteWhileRestoring::tries()[0].find("database is locked"), std::string::npos)
            << WriteWhileRestoring::tries()[0];
    }
    EXPECT_EQ(records.rows(allStudents), backedUp);
    EXPECT_EQ(test::integrityCheck(records.file()), "ok");
    fs::rename(aside, records.file());
    EXPECT_EQ(records.rows(allStudents), before) << "the file as it was, kept whole";
}

// The records file is copied aside under its read lock, which the restore lets go of before it
// takes the write lock: a change another copy of the program commits in between is in the copy
// aside, never lost with the records it replaced.
TEST_F(Copies, AChangeCommittedBetweenTheCopyAsideAndTheRestoreIsKeptInTheCopy)
{
    const fs::path backup = folder() / "good.mdb";
    upkeep::backUp(records.file(), backup);
    const Rows backedUp = records.rows(allStudents);

    fs::path aside;
    {
        const WriteWhileRestoring other(records.file(), AtRecordsFile::UnlockAfterCopyAside);
        aside = upkeep::restoreBackup(records.file(), backup).keptAside;
        ASSERT_EQ(WriteWhileRestoring::tries(), std::vector<std::string>{"written"});
    }
    EXPECT_EQ(records.rows(allStudents), backedUp);
    fs::rename(aside, records.file());
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Asha"}, {"Ravi"}, {"written meanwhile"}}))
        << "the file as it was when the restore replaced it";
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"good.mdb", "kestran.mdb"})) << "one copy aside, no other";
}

TEST_F(Copies, ALinkInPlaceOfATemporaryFileIsNeverFollowed)
{
    const fs::path backup = folder() / "good.mdb";
    upkeep::backUp(records.file(), backup);
    // What the link leads to: for an administrator's tool run by root, any file on the machine.
    const fs::path target = folder() / "elsewhere";
    const struct {
        fs::path name;
        std::function<void()> make;
        // SQLite opens the file by its name after the program made it.
        bool openedBySqlite;
    } temporaries[] = {
        {folder() / (".copy.mdb.partial-" + std::to_string(::getpid())),
         [&] {
             fs::remove(folder() / "copy.mdb");
             upkeep::backUp(records.file(), folder() / "copy.mdb");
         },
         true},
        {folder() / "students.csv.partial",
         [&] { upkeep::exportCsv(records.file(), upkeep::Records::Students, folder() / "students.csv"); }, false},
        {folder() / "kestran.mdb.restoring",
         [&] {
             // Only a records file too damaged to be rewritten is replaced whole.
             std::ofstream(records.file(), std::ios::trunc) << "not a database any more";
             upkeep::restoreBackup(records.file(), backup);
         },
         true},
    };
    for (const auto& temporary : temporaries) {
        for (const bool whileMade : {false, true}) {
            if (whileMade && !temporary.openedBySqlite)
                continue;
            SCOPED_TRACE(temporary.name.filename().string() + (whileMade ? ", put there while it is made" : ""));
            std::ofstream(target, std::ios::trunc).close();
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
            if (!whileMade)
                fs::create_symlink(target, temporary.name);
            std::string failure;
            {
                const LinkSwap swap(whileMade ? temporary.name : fs::path("/nonexistent"), target);
                try {
                    temporary.make();
                } catch (const std::exception& error) {
                    failure = error.what();
                }
            }
            EXPECT_EQ(fs::file_size(target), 0u);
            EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
            // A link left before is taken away; one put there while the file is made stops the copy.
            EXPECT_EQ(failure.empty(), !whileMade) << failure;
            if (whileMade) {
                EXPECT_NE(failure.find("symbolic link, which is never followed"), std::string::npos) << failure;
            }
            EXPECT_FALSE(fs::exists(fs::symlink_status(temporary.name)));
            if (!fs::exists(records.file()))
                fs::copy_file(backup, records.file());
        }
    }
}

TEST_F(Copies, ARestoreThatCannotCopyTheBackupLeavesTheRecordsFileInPlace)
{
    const fs::path backup = folder() / "good.mdb";
    upkeep::backUp(records.file(), backup);
    const std::string sound = test::fileBytes(records.file());
    // A disk that fills at one page, as the file it is measured on has.
    const fs::path onePage = folder() / "one-page.mdb";
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(onePage.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const fs::path inTheWay = folder() / "kestran.mdb.restoring";
    const struct {
        const char* what;
        bool damaged;
        bool diskFull;
    } cases[] = {
        {"a damaged file, and a folder in the way of the copy", true, false},
        {"a damaged file, and a full disk", true, true},
        {"a sound file, and a full disk", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(records.file(), std::ios::trunc | std::ios::binary)
            << (c.damaged ? std::string("not a database any more") : sound);
        const std::string before = test::fileBytes(records.file());
        if (!c.diskFull)
            fs::create_directory(inTheWay);
        std::string failure;
        {
            const std::optional<test::DiskFull> full =
                c.diskFull ? std::optional<test::DiskFull>(std::in_place, onePage) : std::nullopt;
            try {
                upkeep::restoreBackup(records.file(), backup);
            } catch (const std::exception& error) {
                failure = error.what();
            }
        }
        EXPECT_NE(failure.find(records.file().string() + " was not restored and is as it was"), std::string::npos)
            << failure;
        EXPECT_EQ(test::fileBytes(records.file()), before);
        fs::remove(inTheWay);
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder()))
            left.insert(entry.path().filename().string());
        EXPECT_EQ(left, (std::set<std::string>{"good.mdb", "kestran.mdb", "one-page.mdb"}));
    }
}

TEST_F(Copies, NoOneCanReadAnExportWhileItIsWritten)
{
    // Someone made the export's temporary file before it, open to everyone, and holds it open.
    const fs::path partial = folder() / "students.csv.partial";
    std::ofstream(partial).close();
    fs::permissions(partial, fs::perms::all, fs::perm_options::replace);
    std::ifstream held(partial, std::ios::binary);
    ASSERT_TRUE(held);

    const fs::path csv = folder() / "students.csv";
    EXPECT_EQ(upkeep::exportCsv(records.file(), upkeep::Records::Students, csv), 2);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), std::istreambuf_iterator<char>()), "");
    EXPECT_NE(test::fileBytes(csv).find("\"Asha\",\"\",\"\""), std::string::npos);
    EXPECT_EQ(fs::status(csv).permissions(), fs::status(records.file()).permissions());
    EXPECT_FALSE(fs::exists(fs::symlink_status(partial)));
}

// A backup or restore that was killed leaves its temporary copy; the next backup or restore takes
// it away, and leaves alone a copy another run is still making and every file not of that kind.
TEST_F(Copies, WhatAStoppedRunLeftGoesWithTheNextRun)
{
    const fs::path backups = upkeep::backupFolder(records.file());
    fs::create_directories(backups);
    const std::vector<fs::path> stopped{
        backups / ".kestran-2026-03-13.mdb.partial-4242", backups / ".kestran-2026-03-13.mdb.partial-4242-journal",
        backups / ".kestran-2026-03-12.mdb.partial-77-journal", folder() / "kestran.mdb.restoring"};
    for (const fs::path& file : stopped)
        std::ofstream(file) << "half a copy";
    const std::set<std::string> others{"notes.partial", "kestran-2026-03-13.mdb.partial-x", "partial-12"};
    for (const std::string& name : others)
        std::ofstream(backups / name) << "someone's own";
    const fs::path working = backups / ".kestran-2026-03-14.mdb.partial-4343";
    const sys::Fd made = store::newCopyFile(records.file(), working);
    ASSERT_TRUE(made);

    ASSERT_TRUE(upkeep::dailyBackup(
        records.file(),
        std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{14}}));
    for (const fs::path& file : stopped)
        EXPECT_FALSE(fs::exists(file)) << file;
    for (const std::string& name : others)
        EXPECT_EQ(test::fileBytes(backups / name), "someone's own");
    EXPECT_TRUE(fs::exists(working)) << "a copy still being made is its run's";
}

// A restore copies the records aside before it changes them, and names the copy only once it is
// done. Killed before it changed anything, its copy holds what the records hold, and goes;
// killed after, before the copy had its name, the copy is the records as they were, and is kept.
TEST_F(Copies, ACopyAStoppedRestoreKeptAsideGoesOnlyWhenThatRestoreChangedNothing)
{
    const fs::path backup = folder() / "good.mdb";
    upkeep::backUp(records.file(), backup);
    records.exec("INSERT INTO student (Name) VALUES ('after the backup')");
    const Rows current = records.rows(allStudents);
    const fs::path unchanged = folder() / "kestran.mdb.before-restore-20260314-090000.partial";
    upkeep::backUp(records.file(), unchanged);
    const fs::path changed = folder() / "kestran.mdb.before-restore-20260314-080000.partial";
    fs::copy_file(backup, changed);
    const fs::path halfMade = folder() / "kestran.mdb.before-restore-20260314-070000.partial";
    std::ofstream(halfMade) << "SQLite format 3" << std::string(1, '\0') << "and then nothing";
    // A restore of a damaged file gives it a second name before it puts the backup in its place.
    const fs::path secondName = folder() / "kestran.mdb.before-restore-20260314-060000";
    fs::create_hard_link(records.file(), secondName);

    const upkeep::CheckReport checked = upkeep::checkRecords(records.file());
    for (const fs::path& copy : {halfMade, changed, unchanged})
        EXPECT_NE(std::find(checked.problems.begin(), checked.problems.end(),
                            copy.string() +
                                " was left by a restore that was stopped before it ended: it is the records file as it "
                                "was before that restore; the next restore removes it if that restore changed "
                                "nothing, and otherwise keeps it under its finished name"),
                  checked.problems.end())
            << testing::PrintToString(checked.problems);
    EXPECT_NE(std::find(checked.problems.begin(), checked.problems.end(),
                        secondName.string() +
                            " is another name of the records file itself, left by a restore that was stopped before "
                            "it replaced the file: the next restore removes it"),
              checked.problems.end())
        << testing::PrintToString(checked.problems);

    const upkeep::RestoreReport report = upkeep::restoreBackup(records.file(), backup);
    const fs::path kept = folder() / "kestran.mdb.before-restore-20260314-080000";
    EXPECT_EQ(report.notes,
              (std::vector<std::string>{
                  "removed " + secondName.string() +
                      ", another name of the records file left by a restore that was stopped before it replaced the "
                      "file",
                  "removed " + halfMade.string() +
                      ", a copy kept aside by a restore that was stopped before it changed the records",
                  "a restore was stopped after it had put its backup in place: the records file as it was before it is "
                  "kept as " +
                      kept.string(),
                  "removed " + unchanged.string() +
                      ", a copy kept aside by a restore that was stopped before it changed the records"}));
    EXPECT_FALSE(fs::exists(unchanged));
    EXPECT_FALSE(fs::exists(halfMade));
    EXPECT_FALSE(fs::exists(changed));
    EXPECT_FALSE(fs::exists(secondName));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(report.keptAside.string().ends_with(".partial")) << report.keptAside;
    fs::rename(report.keptAside, records.file());
    EXPECT_EQ(records.rows(allStudents), current) << "this restore's copy aside, whole and named";
}

// Killed for real: a restore that had begun to put its backup in place, and a backup that had copied
// everything. Each leaves its copy behind; check tells of it, and the next run takes it away,
// leaving no copy that claims a restore happened.
TEST_F(Copies, WhatAKilledRestoreOrBackupLeftGoesWithTheNextRun)
{
    // More than SQLite keeps in memory: the restore writes some of its pages into the file before
    // it commits, and only a connection that may write can read the file again until they are
    // rolled back.
    records.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO student (Name) SELECT hex(randomblob(1000)) FROM n");
    const fs::path backup = folder() / "good.mdb";
    upkeep::backUp(records.file(), backup);
    const Rows backedUp = records.rows(allStudents);
    records.exec("INSERT INTO student (Name) VALUES ('after the backup')");
    const auto partials = [&] {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(folder()))
            if (entry.path().filename().string().find(".partial") != std::string::npos)
                left.push_back(entry.path().string());
        return left;
    };
    EXPECT_EXIT(
        {
            const KillAt kill(records.file(), KillAt::RecordsWritten);
            upkeep::restoreBackup(records.file(), backup);
        },
        ::testing::ExitedWithCode(9), "");
    ASSERT_EQ(partials().size(), 1u);
    const std::string keptAside = partials().front();
    ASSERT_TRUE(fs::exists(records.file().string() + "-journal")) << "killed in the middle of its write";
    // The next restore is the first to open the records file since.
    const upkeep::RestoreReport report = upkeep::restoreBackup(records.file(), backup);
    EXPECT_EQ(
        report.notes,
        std::vector<std::string>{"removed " + keptAside +
                                 ", a copy kept aside by a restore that was stopped before it changed the records"});
    EXPECT_EQ(records.rows(allStudents), backedUp);
    EXPECT_EQ(partials(), std::vector<std::string>{});

    const fs::path backups = upkeep::backupFolder(records.file());
    fs::create_directories(backups);
    const fs::path dest = backups / "kestran-2026-03-13.mdb";
    EXPECT_EXIT(
        {
            const KillAt kill(records.file(), KillAt::CopyChecked);
            upkeep::backUp(records.file(), dest);
        },
        ::testing::ExitedWithCode(9), "");
    const std::vector<std::string> left = partials();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(fs::file_size(left[0]), fs::file_size(records.file())) << "a whole copy";
    const upkeep::CheckReport checked = upkeep::checkRecords(records.file());
    EXPECT_NE(std::find(checked.problems.begin(), checked.problems.end(),
                        left[0] + " was left by a backup that was stopped before it ended: the next backup removes it"),
              checked.problems.end())
        << testing::PrintToString(checked.problems);
    upkeep::backUp(records.file(), dest);
    EXPECT_EQ(partials(), std::vector<std::string>{});
    std::set<std::string> now;
    for (const auto& entry : fs::recursive_directory_iterator(folder()))
        now.insert(fs::relative(entry.path(), folder()).string());
    EXPECT_EQ(now,
              (std::set<std::string>{"backups", "backups/kestran-2026-03-13.mdb", "good.mdb", "kestran.mdb",
                                     report.keptAside.filename().string()}));
}

} // namespace
