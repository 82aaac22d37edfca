// The copies of the records file the program makes beside it (a backup, the file a restore keeps
// aside, a restore's new file, an export), in a folder that every member of the office's group
// can write to: a link or a file someone else put in a copy's place is never written through, and
// a restore keeps the records file locked against every other copy of the program until it is
// done.
#include "Faults.h"
#include "TempRecords.h"

#include "store/Admin.h"
#include "store/Backup.h"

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

// Another copy of the program at work on the records file while a connection of this process
// commits to it: the sqlite3 shell, in a process of its own, tries one write without waiting.
class WriteAtCommit {
public:
    explicit WriteAtCommit(const fs::path& file)
    {
        file_ = file;
        tries_.clear();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch));
    }
    ~WriteAtCommit() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&watch)); }
    WriteAtCommit(const WriteAtCommit&) = delete;
    WriteAtCommit& operator=(const WriteAtCommit&) = delete;

    // What each try came to: "written", or what the shell said.
    static const std::vector<std::string>& tries() { return tries_; }

private:
    static int watch(sqlite3* db, const char**, const sqlite3_api_routines*)
    {
        const char* name = sqlite3_db_filename(db, "main");
        std::error_code error;
        if (name && *name && fs::equivalent(name, file_, error))
            sqlite3_commit_hook(db, &tryToWrite, nullptr);
        return SQLITE_OK;
    }
    static int tryToWrite(void*)
    {
        QProcess shell;
        shell.start(
            "sqlite3",
            {QString::fromStdString(file_.string()), "INSERT INTO student (Name) VALUES ('written meanwhile')"});
        const bool ran = shell.waitForFinished(60000);
        tries_.push_back(!ran                        ? "the shell did not run"
                             : shell.exitCode() == 0 ? "written"
                                                     : shell.readAllStandardError().toStdString());
        return 0;
    }
    static inline fs::path file_;
    static inline std::vector<std::string> tries_;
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
    store::backUp(records.file(), backup);
    const Rows backedUp = records.rows(allStudents);
    records.exec("INSERT INTO student (Name) VALUES ('after the backup')");
    const Rows before = records.rows(allStudents);

    fs::path aside;
    {
        const WriteAtCommit other(records.file());
        aside = store::restoreBackup(records.file(), backup);
        ASSERT_EQ(WriteAtCommit::tries().size(), 1u);
        EXPECT_NE(WriteAtCommit::tries()[0].find("database is locked"), std::string::npos) << WriteAtCommit::tries()[0];
    }
    EXPECT_EQ(records.rows(allStudents), backedUp);
    EXPECT_EQ(test::integrityCheck(records.file()), "ok");
    fs::rename(aside, records.file());
    EXPECT_EQ(records.rows(allStudents), before) << "the file as it was, kept whole";
}

TEST_F(Copies, ALinkInPlaceOfATemporaryFileIsNeverFollowed)
{
    const fs::path backup = folder() / "good.mdb";
    store::backUp(records.file(), backup);
    // What the link leads to: for an administrator's tool run by root, any file on the machine.
    const fs::path target = folder() / "elsewhere";
    const struct {
        fs::path name;
        std::function<void()> make;
        // SQLite opens the file by its name after the program made it.
        bool openedBySqlite;
    } temporaries[] = {
        {folder() / (".copy.mdb.partial-" + std::to_string(::getpid())),
         [&] { store::backUp(records.file(), folder() / "copy.mdb"); }, true},
        {folder() / "students.csv.partial",
         [&] { store::exportCsv(records.file(), store::Records::Students, folder() / "students.csv"); }, false},
        {folder() / "kestran.mdb.restoring",
         [&] {
             // Only a records file too damaged to be rewritten is replaced whole.
             std::ofstream(records.file(), std::ios::trunc) << "not a database any more";
             store::restoreBackup(records.file(), backup);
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
    store::backUp(records.file(), backup);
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
                store::restoreBackup(records.file(), backup);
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
    EXPECT_EQ(store::exportCsv(records.file(), store::Records::Students, csv), 2);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), std::istreambuf_iterator<char>()), "");
    EXPECT_NE(test::fileBytes(csv).find("\"Asha\",\"\",\"\""), std::string::npos);
    EXPECT_EQ(fs::status(csv).permissions(), fs::status(records.file()).permissions());
    EXPECT_FALSE(fs::exists(fs::symlink_status(partial)));
}

} // namespace
