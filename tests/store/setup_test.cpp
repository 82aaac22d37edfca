// The setup code: a records file from nothing only when asked for one, with the modes it gives
// whatever the umask; nothing lost and nothing changed when it runs on a file that exists; and a
// folder others can write, or a link in place of the file, refused before anything is opened.
#include "Faults.h"
#include "TempRecords.h"

#include "db/Connection.h"
#include "sys/Mounts.h"
#include "upkeep/Setup.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using test::Rows;
namespace fs = std::filesystem;
using Kind = upkeep::SetupError::Kind;

// lstat gives the mode of a link itself, not of its target. Masking with 07777 keeps the
// permission, setuid, setgid and sticky bits and drops the file type; for example, a directory's
// 042770 becomes 02770.
mode_t modeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A request that asks for creation, with the given group, which is empty by default.
upkeep::SetupRequest asked(std::string group = {})
{
    upkeep::SetupRequest request;
    request.create = true;
    request.group = std::move(group);
    return request;
}

// The setup's failure, or an empty message with Kind::Failed when it did not fail.
std::pair<Kind, std::string> failureOf(const fs::path& file, const upkeep::SetupRequest& request)
{
    try {
        upkeep::setUpRecordsFile(file, request);
    } catch (const upkeep::SetupError& error) {
        return {error.kind(), error.what()};
    }
    // Kind::Failed means success here only together with an empty message; a real Failed carries a
    // non-empty what(), so callers compare the message too.
    return {Kind::Failed, ""};
}

// Sets the process umask on construction and puts the previous one back on destruction. Copying is
// deleted, so the restore happens once.
class Umask {
public:
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t previous_;
};

TEST(Setup, MakesTheFolderTheFileTheThreeTablesAndTheirBins)
{
    // With false, the records file does not exist beforehand, as the assert checks.
    test::TempRecords records(false);
    ASSERT_FALSE(fs::exists(records.file()));
    const upkeep::SetupReport report = upkeep::setUpRecordsFile(records.file(), asked());
    EXPECT_TRUE(report.created);
    EXPECT_EQ(report.warnings, std::vector<std::string>{});

    // sqlite_sequence is left out because SQLite adds it for AUTOINCREMENT tables. Six tables
    // remain: three, each with its bin, plus history.
    EXPECT_EQ(records.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                           "ORDER BY name"),
              (Rows{{"Teacher"}, {"Teacher_bin"}, {"history"}, {"student"}, {"student_bin"}, {"users"}}));
    // The journal mode must come out as "delete".
    EXPECT_EQ(records.rows("PRAGMA journal_mode"), (Rows{{"delete"}}));
    EXPECT_EQ(records.rows("SELECT group_concat(name, ',') FROM pragma_table_info('student')"),
              (Rows{{"ID,Name,Father_name,Mother_name,Gender,Mobile_no,Email_id,Course,Duration,Address"}}));
    EXPECT_EQ(records.rows("SELECT group_concat(name, ',') FROM pragma_table_info('Teacher')"),
              (Rows{{"ID,Name,Gender,Contact_no,Email_id,Field,Experience,Address"}}));
    EXPECT_EQ(records.rows("SELECT group_concat(name, ',') FROM pragma_table_info('users')"),
              (Rows{{"Username,Password"}}));
}

TEST(Setup, GivesNewFoldersAndTheFileTheirModesWhateverTheUmask)
{
    // The group of the effective gid, so the setup is asked for a group the test's account belongs
    // to.
    const std::string ownGroup = ::getgrgid(::getegid())->gr_name;
    // Even 0777, which would strip every bit, must still give 0660 and 02770, so the modes cannot
    // depend on the umask.
    for (const mode_t mask : {000, 022, 077, 0777}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        test::TempRecords records(false);
        const fs::path folder = records.file().parent_path();
        // The mask is set after TempRecords is built, so only what the setup creates is made under
        // it.
        const Umask umask(mask);
        const upkeep::SetupReport report = upkeep::setUpRecordsFile(records.file(), asked(ownGroup));
        EXPECT_EQ(report.warnings, std::vector<std::string>{});
        EXPECT_EQ(modeOf(records.file()), 0660);
        // 02770 is setgid on the folder plus rwx for owner and group, nothing for others.
        EXPECT_EQ(modeOf(folder), 02770);
        EXPECT_EQ(modeOf(folder.parent_path()), 0755) << "folders above the records folder are passed through";
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        // The folder's group is the effective gid's group, the one asked for.
        EXPECT_EQ(st.st_gid, ::getegid());
    }
}

TEST(Setup, LeavesAnExistingFileItsRowsAndItsMode)
{
    test::TempRecords records;
    records.exec("INSERT INTO users VALUES ('ann', 'h'); INSERT INTO student (Name) VALUES ('Asha');"
                 "INSERT INTO Teacher (Name) VALUES ('T')");
    // Teacher rows are padded with zeros to student's ten columns so UNION ALL can join them. This
    // snapshot is compared after every run below.
    const Rows before = records.rows("SELECT * FROM student UNION ALL SELECT ID, Name, 0,0,0,0,0,0,0,0 FROM Teacher");
    // For each mode, the setup runs twice, once asked to create and once with a default request,
    // and the file's mode must come out unchanged.
    for (const mode_t mode : {0600, 0640, 0664}) {
        fs::permissions(records.file(), static_cast<fs::perms>(mode));
        const upkeep::SetupReport report = upkeep::setUpRecordsFile(records.file(), asked());
        EXPECT_FALSE(report.created);
        upkeep::setUpRecordsFile(records.file());
        EXPECT_EQ(modeOf(records.file()), mode);
    }
    EXPECT_EQ(records.rows("SELECT * FROM student UNION ALL SELECT ID, Name, 0,0,0,0,0,0,0,0 FROM Teacher"), before);
    EXPECT_EQ(records.rows("SELECT * FROM users"), (Rows{{"ann", "h"}}));
}

TEST(Setup, AddsTablesMissingFromAnExistingFile)
{
    test::TempRecords records;
    // Only Teacher is missing, and users holds a row that the setup must leave as it is.
    records.exec("DROP TABLE Teacher; INSERT INTO users VALUES ('ann', 'h')");
    upkeep::setUpRecordsFile(records.file());
    EXPECT_EQ(records.rows("SELECT count(*) FROM Teacher"), (Rows{{"0"}}));
    EXPECT_EQ(records.rows("SELECT * FROM users"), (Rows{{"ann", "h"}}));
}

// The look-up for a student or teacher already on the records goes through indexes, and one row's
// history through its own: a new file has them, and an older file gets them (the history with
// them), its rows as they were.
TEST(Setup, GivesNewAndOlderFilesTheIndexesOfTheLookUpForOnesAlreadyThere)
{
    // sql IS NOT NULL leaves out indexes SQLite makes itself, keeping only those created by
    // statements.
    const char* const indexes = "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name";
    const Rows all{
        {"history_row"}, {"student_mobile_key"}, {"student_name_key"}, {"teacher_contact_key"}, {"teacher_name_key"}};
    test::TempRecords records;
    EXPECT_EQ(records.rows(indexes), all);

    // Drops the four look-up indexes and the history table, as an older file would lack them, and
    // adds a student row that must survive.
    records.exec("DROP INDEX student_mobile_key; DROP INDEX student_name_key; DROP INDEX teacher_contact_key; "
                 "DROP INDEX teacher_name_key; DROP TABLE history; INSERT INTO student (Name, Mobile_no) VALUES "
                 "('Asha', '98765 43210')");
    upkeep::setUpRecordsFile(records.file());
    EXPECT_EQ(records.rows(indexes), all);
    EXPECT_EQ(records.rows("SELECT Name, Mobile_no FROM student"), (Rows{{"Asha", "98765 43210"}}));
    // "ok" confirms the file is consistent after the indexes are built over existing rows.
    EXPECT_EQ(records.rows("PRAGMA integrity_check"), (Rows{{"ok"}}));
}

TEST(Setup, UserNamesMatchWhateverTheirCaseAndDeletedIdsAreNotGivenAgain)
{
    test::TempRecords records;
    records.exec("INSERT INTO users VALUES ('Ann', 'h');"
                 "INSERT INTO student (Name) VALUES ('a'), ('b'); DELETE FROM student WHERE ID = 2;"
                 "INSERT INTO student (Name) VALUES ('c')");
    // 'aNN' finds 'Ann'. After inserting a and b, deleting 2 and inserting c, c gets 3, not 2.
    EXPECT_EQ(records.rows("SELECT count(*) FROM users WHERE Username = 'aNN'"), (Rows{{"1"}}));
    EXPECT_EQ(records.rows("SELECT ID FROM student ORDER BY ID"), (Rows{{"1"}, {"3"}}));
}

TEST(Setup, MakesNothingWhenNotAskedTo)
{
    test::TempRecords records(false);
    const fs::path folder = records.file().parent_path();
    // Without create, a missing folder is reported by name, and not even the folder above it is
    // made.
    EXPECT_EQ(failureOf(records.file(), {}), std::pair(Kind::Missing, "there is no records folder " + folder.string()));
    EXPECT_FALSE(fs::exists(folder.parent_path()));

    // Once the folder exists but the file does not, the file is reported missing and the folder
    // stays empty.
    fs::create_directories(folder);
    EXPECT_EQ(failureOf(records.file(), {}),
              std::pair(Kind::Missing, "there is no records file " + records.file().string()));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(Setup, RefusesAFolderOthersCanWriteWithTheCommandThatMendsIt)
{
    // Every mode has the others-write bit: 0777 plainly, 01777 with sticky, 02772 with setgid and
    // write-only for others. Each is tried with and without an existing file.
    for (const mode_t mode : {0777, 01777, 02772}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        for (const bool withFile : {false, true}) {
            test::TempRecords records(withFile);
            const fs::path folder = records.file().parent_path();
            fs::create_directories(folder);
            fs::permissions(folder, static_cast<fs::perms>(mode));
            const auto [kind, message] = failureOf(records.file(), asked());
            EXPECT_EQ(kind, Kind::Unsafe);
            EXPECT_NE(message.find("can be written by every account"), std::string::npos) << message;
            // The message carries an indented command on its own line that clears the others-write
            // bit.
            EXPECT_NE(message.find("\n  chmod o-w " + folder.string()), std::string::npos) << message;
            EXPECT_EQ(fs::exists(records.file()), withFile) << "nothing made in it";
            if (withFile) {
                EXPECT_EQ(modeOf(records.file()), 0660) << "nothing changed in it";
            }
            // owner_all is 0700, which takes away others' write, so the same request now succeeds
            // with an empty message.
            fs::permissions(folder, fs::perms::owner_all);
            EXPECT_EQ(failureOf(records.file(), asked()).second, "") << "the mended folder is taken";
        }
    }
}

TEST(Setup, NeverOpensTheFileThroughALink)
{
    test::TempRecords records(false);
    const fs::path folder = records.file().parent_path();
    fs::create_directories(folder);
    // Two targets: one that does not exist, and one that is an existing file with content that
    // must stay untouched.
    const fs::path elsewhere = records.mountRoot() / "elsewhere.mdb";
    const fs::path others = records.mountRoot() / "others.mdb";
    std::ofstream(others) << "not the office's";

    for (const fs::path& target : {elsewhere, others}) {
        SCOPED_TRACE(target);
        fs::remove(records.file());
        fs::create_symlink(target, records.file());
        // The link is refused whether or not creation was asked for.
        for (const bool create : {false, true}) {
            upkeep::SetupRequest request;
            request.create = create;
            const auto [kind, message] = failureOf(records.file(), request);
            EXPECT_EQ(kind, Kind::Unsafe);
            EXPECT_NE(message.find("is a symbolic link (to " + target.string() + ")"), std::string::npos) << message;
            EXPECT_NE(message.find("(rm " + records.file().string() + ")"), std::string::npos) << message;
        }
    }
    // The dangling link's target is never created, and the other file's content is unchanged.
    EXPECT_FALSE(fs::exists(elsewhere)) << "a link to nothing never makes the file it names";
    std::ifstream in(others);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not the office's");
}

TEST(Setup, AFileAnotherCopyHoldsBusyIsAWarningNotAFailure)
{
    test::TempRecords records;
    records.exec("DROP TABLE Teacher");
    // The busy timeout is saved and lowered to 100 ms, so the setup gives up quickly against the
    // held write lock. It is restored after the block.
    const auto timeout = db::Connection::busyTimeout();
    db::Connection::setBusyTimeout(std::chrono::milliseconds(100));
    {
        const test::WriteLockHolder lock(records.file());
        // Under the lock, the setup returns exactly one warning with busy set, rather than
        // throwing.
        const upkeep::SetupReport report = upkeep::setUpRecordsFile(records.file());
        ASSERT_EQ(report.warnings.size(), 1U);
        EXPECT_TRUE(report.busy);
        EXPECT_EQ(report.warnings[0],
                  "the records file " + records.file().string() +
                      " is busy: another copy of the program has been writing to it for longer than the setup waits, "
                      "so its tables were neither checked nor brought up to date. The file is there and in use; run "
                      "the setup again when no copy of the program is writing to it");
    }
    db::Connection::setBusyTimeout(timeout);
    // With the lock gone and the timeout back, a rerun gives no warning and creates the dropped
    // Teacher table.
    EXPECT_EQ(upkeep::setUpRecordsFile(records.file()).warnings, std::vector<std::string>{});
    EXPECT_EQ(records.rows("SELECT count(*) FROM Teacher"), (Rows{{"0"}}));
}

TEST(Setup, RefusesAFileThatIsNoDatabaseAndLeavesIt)
{
    test::TempRecords records(false);
    fs::create_directories(records.file().parent_path());
    // 4096 'x' bytes: a file that is there but is no database.
    std::ofstream(records.file()) << std::string(4096, 'x');
    const auto [kind, message] = failureOf(records.file(), asked());
    EXPECT_EQ(kind, Kind::Failed);
    EXPECT_NE(message.find("file is not a database"), std::string::npos) << message;
    // The size is unchanged, so the refused file is left untouched.
    EXPECT_EQ(fs::file_size(records.file()), 4096U);
}

// The fstab's mount points above the folder, against what the mounts table shows mounted.
TEST(Setup, FindsAnUnmountedMountPointAboveTheFolder)
{
    test::TempRecords records(false);
    // A fake fstab and mounts table under mountRoot, passed in place of the system's.
    const fs::path fstab = records.mountRoot() / "fstab";
    const fs::path mounts = records.mountRoot() / "mounts";
    // Swap's "none" is no path. "\040" is fstab's octal escape for a space, so the USB entry names
    // "/media/usb drive". "/srv/share/" with a slash matches the mounted "/srv/share".
    std::ofstream(fstab) << "# office drives\n"
                            "UUID=1 / ext4 defaults 0 1\n"
                            "UUID=2 none swap sw 0 0\n"
                            "/dev/sdb1 /mnt/d ntfs noauto 0 0\n"
                            "//server/records /srv/share/ cifs defaults 0 0\n"
                            "/dev/sdc1 /media/usb\\040drive vfat noauto 0 0\n"
                            "/dev/sdd1 /outer ext4 defaults 0 0\n"
                            "/dev/sdd2 /outer/inner ext4 defaults 0 0\n";
    std::ofstream(mounts) << "/dev/vda / ext4 rw 0 0\n"
                             "//server/records /srv/share cifs rw 0 0\n";
    // Each case gives the unmounted fstab mount point at or above the folder. "/mnt/dd" is not
    // under "/mnt/d", "/mnt/d/../d" resolves to "/mnt/d", and with both /outer and /outer/inner
    // unmounted, /outer is given.
    const struct {
        const char* folder;
        std::optional<fs::path> unmounted;
    } cases[] = {
        {"/mnt/d/Kestranwork", "/mnt/d"},
        {"/mnt/d", "/mnt/d"},
        {"/mnt/d/../d/Kestranwork", "/mnt/d"},
        {"/mnt/dd/Kestranwork", std::nullopt},
        {"/mnt/Kestranwork", std::nullopt},
        {"/srv/share/Kestranwork", std::nullopt},
        {"/media/usb drive/Kestranwork", "/media/usb drive"},
        {"/outer/inner/Kestranwork", "/outer"},
        {"/home/office/Kestranwork", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::unmountedMountPoint(c.folder, fstab, mounts), c.unmounted) << c.folder;
    // With no fstab file, there is no mount point to wait for, so the result is nullopt.
    EXPECT_EQ(sys::unmountedMountPoint("/mnt/d/Kestranwork", records.mountRoot() / "none", mounts), std::nullopt)
        << "no fstab, nothing to wait for";
}

} // namespace
