// kestran-admin as an administrator runs it: help and version, the exit status of a wrong command
// line, and what `setup` says, on standard error, when it cannot or will not do its work. The
// cases that need an account other than the file's owner run as "nobody" in a user namespace of
// their own, which needs no root.
#include "Faults.h"
#include "TempRecords.h"

#include "upkeep/Setup.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Unlike the fixture's Outcome, standard output and standard error are kept apart here, so a case
// can require that a message went to one stream and that the other stayed empty.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

// How the tool is run: as this account, or as "nobody" (an account that owns nothing the test
// made) in a user namespace of its own, which needs no root.
const QStringList asThisAccount;
// Put in front of the tool's own command line, so that unshare starts the tool as user and group
// 65534 in a new user namespace.
const QStringList asNobody{"unshare", "--user", "--map-user=65534", "--map-group=65534"};

// Runs the tool in the given working directory, behind the `as` prefix, and waits up to 30 seconds
// for it to end; a timeout is reported together with the arguments that caused it.
Ran admin(const QStringList& args, const fs::path& folder, const QStringList& as = asThisAccount)
{
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    // With asThisAccount the prefix is empty, so front() is the tool itself. With asNobody,
    // front() is "unshare", and the tool and its arguments become unshare's last arguments.
    const QStringList command = as + QStringList{KESTRAN_ADMIN} + args;
    process.start(command.front(), command.mid(1));
    EXPECT_TRUE(process.waitForFinished(30000)) << args.join(' ').toStdString();
    // A tool that crashed has no exit code worth comparing, so it reports -1. That matches no
    // expected status, not even 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// An empty part is found at position 0, so "" in a case table checks nothing on that stream.
bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string str(const fs::path& path)
{
    return path.string();
}

// A wrong command line is expected to exit with 2. A failure during the work itself exits with 1,
// as the tests below show.
TEST(AdminTool, AnswersHelpAndItsVersionAndRefusesAWrongCommandLine)
{
    const QTemporaryDir dir;
    // The tool runs in this empty directory, so the file names in the cases (a.mdb, -x.mdb)
    // resolve here. That is how the last check can see whether any of them was made.
    const fs::path here = dir.path().toStdString();
    const struct {
        QStringList args;
        int status;
        std::string out; // a part of what it prints on standard output
        std::string err; // and on standard error
    } cases[] = {
        {{"--version"}, 0, std::string("kestran-admin ") + KESTRAN_PROJECT_VERSION + "\n", ""},
        {{"--help"}, 0, "setup", ""},
        {{"setup", "--help"}, 0, "--create", ""},
        {{}, 2, "", "kestran-admin: no command given: run kestran-admin --help for the commands\n"},
        {{"frobnicate"}, 2, "", "frobnicate"},
        {{"setup", "-x"}, 2, "", "-x"},
        {{"setup", "--create", "--", "-x.mdb"}, 2, "", "a file name cannot start with \"-\": write ./-x.mdb"},
        {{"setup", "--create", "-"}, 2, "", "cannot start with \"-\""},
        {{"setup", "a.mdb", "b.mdb"}, 2, "", "b.mdb"},
        {{"setup", "--group"}, 2, "", "--group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Ran ran = admin(c.args, here);
        EXPECT_EQ(ran.status, c.status);
        EXPECT_TRUE(has(ran.out, c.out)) << ran.out;
        EXPECT_TRUE(has(ran.err, c.err)) << ran.err;
    }
    // This runs after every case, so one stray file from any case fails the test.
    EXPECT_TRUE(fs::is_empty(here)) << "no file made from a wrong command line";
}

TEST(AdminTool, SetupMakesTheFileOnlyWhenAskedAndSaysHow)
{
    // The file is made by the tool's own `setup --create` below; the first run finds neither the
    // file nor its folder.
    test::TempRecords records(false);
    const std::string file = str(records.file());
    const std::string folder = str(records.file().parent_path());

    Ran ran = admin({"setup", QString::fromStdString(file)}, records.mountRoot());
    EXPECT_EQ(ran.status, 1);
    EXPECT_TRUE(has(ran.err, "kestran-admin: there is no records folder " + folder)) << ran.err;
    EXPECT_TRUE(has(ran.err, "make a new, empty one with:\nkestran-admin:   kestran-admin setup --create " + file))
        << ran.err;
    // The refusal must leave nothing behind: not even the folder is made without --create.
    EXPECT_FALSE(fs::exists(records.file().parent_path()));

    ran = admin({"setup", "--create", QString::fromStdString(file)}, records.mountRoot());
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "made a new records file: " + file + "\n");
    // A freshly made file has a users table with no rows in it.
    EXPECT_EQ(records.rows("SELECT count(*) FROM users"), (test::Rows{{"0"}}));

    // A second run without --create on the file just made reports it ready and exits with 0.
    ran = admin({"setup", QString::fromStdString(file)}, records.mountRoot());
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "records file ready: " + file + "\n");
}

TEST(AdminTool, SetupSaysWhatIsWrongAndTheCommandThatMendsIt)
{
    // A machine without the office's group is told to make it first.
    const std::string makeGroup = ::getgrnam("kestran") ? "" : "kestran-admin:   sudo addgroup --system kestran\n";
    // `as` refers to one of the two prefixes above. `says` is a function because every expected
    // message contains the temporary path, which is known only once the case's records exist.
    const struct {
        const char* name;
        std::function<void(const fs::path& file)> arrange;
        const QStringList& as;
        std::function<std::string(const fs::path& file)> says;
    } cases[] = {
        {"a folder it cannot make",
         [](const fs::path& file) {
             // The folder's parent is given mode 0555, which has no write bit for anyone, so as
             // "nobody" the folder cannot be made inside it.
             fs::create_directories(file.parent_path().parent_path());
             fs::permissions(file.parent_path().parent_path(), static_cast<fs::perms>(0555));
         },
         asNobody,
         [&](const fs::path& file) {
             return "kestran-admin: cannot make the records folder " + str(file.parent_path()) +
                 ": Permission denied. An administrator makes it once, for this account and the office's group, "
                 "with:\n" +
                 makeGroup + "kestran-admin:   sudo install -d -o nobody -g kestran -m 2770 " +
                 str(file.parent_path()) + "\n";
         }},
        {"a file it cannot make",
         [](const fs::path& file) {
             fs::create_directories(file.parent_path());
             // The folder itself is made and set to 0555, so only the file's creation inside it is
             // refused; the message quotes that mode back.
             fs::permissions(file.parent_path(), static_cast<fs::perms>(0555));
         },
         asNobody,
         // The folder is there, and this account's: it is its mode that keeps the file out.
         [&](const fs::path& file) {
             return "kestran-admin: cannot make the records file " + str(file) + ": Permission denied. The folder " +
                 str(file.parent_path()) +
                 " (mode 0555) does not let this account make files in it. Fix it with: " + "chmod 2770 " +
                 str(file.parent_path()) + "\n";
         }},
        {"a folder every account can write to",
         [](const fs::path& file) {
             fs::create_directories(file.parent_path());
             // perms::all is exactly 0777, since fs::permissions ignores the umask. The tool
             // refuses such a folder even for the account that owns it.
             fs::permissions(file.parent_path(), fs::perms::all);
         },
         asThisAccount,
         [](const fs::path& file) {
             return "kestran-admin: the records folder " + str(file.parent_path()) +
                 " can be written by every account on this machine (mode 0777): any of them could put a records "
                 "file of its own in the office's place. Fix it with:\nkestran-admin:   chmod o-w " +
                 str(file.parent_path()) + "\n";
         }},
        {"a link put in place of the file",
         [](const fs::path& file) {
             fs::create_directories(file.parent_path());
             // The link's target does not exist. The check after the loop proves that setup
             // neither followed the link nor created its target.
             fs::create_symlink("/tmp/elsewhere.mdb", file);
         },
         asThisAccount,
         [](const fs::path& file) {
             return "kestran-admin: the records file " + str(file) +
                 " is a symbolic link (to /tmp/elsewhere.mdb), which the setup never follows: someone who could "
                 "write to the folder may have put it there to have the records read and written elsewhere. "
                 "Remove the link (rm " +
                 str(file) + ") and put the records file itself there\n";
         }},
        {"a file it cannot open",
         [](const fs::path& file) {
             upkeep::createRecordsFile(file);
             // The file is made complete and then given mode 0000. It exists, so only opening it
             // fails. The message gives its owner and group as seen from inside the namespace.
             fs::permissions(file, fs::perms::none);
         },
         asNobody,
         [](const fs::path& file) {
             return "kestran-admin: cannot open the records file " + str(file) +
                 " to read and write it: Permission denied. It belongs to nobody and the group nogroup, mode "
                 "0000. Let its group read and write it: chmod 0660 " +
                 str(file) + "\n";
         }},
    };
    // Checks once, with `true`, that unshare works here. Without it, every asNobody case would
    // fail with a message that hides the cause.
    ASSERT_EQ(QProcess::execute("unshare", {"--user", "--map-user=65534", "--map-group=65534", "true"}), 0)
        << "this machine forbids unprivileged user namespaces (unshare --user), which these tests use to run the "
           "tool as an account that owns nothing";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh, empty records, so no case's folder or mode carries over into the
        // next.
        test::TempRecords records(false);
        c.arrange(records.file());
        const Ran ran =
            admin({"setup", "--create", QString::fromStdString(str(records.file()))}, records.mountRoot(), c.as);
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err, c.says(records.file()));
        EXPECT_EQ(ran.out, "");
        // Gives the owner full rights again, undoing the 0555 and 0000 modes the arrange steps
        // set. The root comes first so its contents can be walked. Links are skipped because
        // fs::permissions follows them and would reach /tmp/elsewhere.mdb.
        fs::permissions(records.mountRoot(), fs::perms::owner_all);
        for (const auto& entry : fs::recursive_directory_iterator(records.mountRoot()))
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all);
    }
    EXPECT_FALSE(fs::exists("/tmp/elsewhere.mdb"));
}

// The folder is the office's, of whatever group: the account joins that group, and is never told
// to take the folder for itself.
TEST(AdminTool, SetupTellsAnAccountOutsideTheFoldersGroupToJoinIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to a group that the account running the tool is not in";
    const group* adm = ::getgrnam("adm");
    ASSERT_NE(adm, nullptr);
    test::TempRecords records;
    const fs::path folder = records.file().parent_path();
    // The folder goes to root and the group adm, with setgid and no access for others. The tool
    // then runs as nobody, a real account switched to by runuser, not a namespace mapping.
    ASSERT_EQ(::chown(folder.c_str(), 0, adm->gr_gid), 0);
    fs::permissions(folder, static_cast<fs::perms>(02770));
    // Lets nobody pass through the levels above the folder, so the only thing that refuses it is
    // the folder's own group.
    fs::permissions(records.mountRoot(), static_cast<fs::perms>(0755));

    // Without --group, with --group adm, and with --group kestran, each run expects the same
    // message naming adm. The folder's actual group decides what the account is told to join.
    for (const QStringList& group : {QStringList{}, QStringList{"--group", "adm"}, QStringList{"--group", "kestran"}}) {
        SCOPED_TRACE(group.join(' ').toStdString());
        const Ran ran = admin(QStringList{"setup"} + group + QStringList{QString::fromStdString(str(records.file()))},
                              "/", {"runuser", "-u", "nobody", "--"});
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err,
                  "kestran-admin: cannot reach the records file " + str(records.file()) +
                      ": Permission denied. This account is not in the group adm, which the folder " + str(folder) +
                      " is for: sudo adduser nobody adm, then log in again\n");
    }
}

// A mode the system will not give: a folder made in one that belongs to a group the account is
// not in takes that group, and the kernel drops the setgid bit that the setup asks for.
TEST(AdminTool, SetupWarnsButSucceedsWhenTheSystemWillNotTakeAMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to a group that the account running the tool is not in";
    const group* adm = ::getgrnam("adm");
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_TRUE(adm && nobody);
    test::TempRecords records(false);
    const fs::path folder = records.file().parent_path();
    fs::create_directories(folder.parent_path());
    // The parent belongs to nobody, so nobody may make the folder in it. Its group is adm and it
    // has setgid, so the new folder takes adm as its group.
    ASSERT_EQ(::chown(folder.parent_path().c_str(), nobody->pw_uid, adm->gr_gid), 0);
    fs::permissions(folder.parent_path(), static_cast<fs::perms>(02770));
    fs::permissions(records.mountRoot(), static_cast<fs::perms>(0755));

    const Ran ran = admin({"setup", "--create", QString::fromStdString(str(records.file()))}, "/",
                          {"runuser", "-u", "nobody", "--"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "made a new records file: " + str(records.file()) + "\n");
    EXPECT_EQ(ran.err,
              "kestran-admin: warning: could not give the new folder " + str(folder) +
                  " the mode 2770 (it has 0770); set it with: sudo chmod 2770 " + str(folder) + "\n");
}

// A file in use is there and usable (the run command starts the program on it), but the setup
// did not do its work on it, and says so rather than "ready".
TEST(AdminTool, SetupOnAFileAnotherCopyHoldsBusySaysItsTablesWereNotChecked)
{
    test::TempRecords records;
    // Dropping Teacher leaves a file that setup would not call ready if it could check the tables.
    records.exec("DROP TABLE Teacher");
    // The lock is held for the whole run, and the run is expected to exit 0, not 1: the file is
    // there and usable even though it was not checked.
    const test::WriteLockHolder lock(records.file());
    const Ran ran = admin({"setup", QString::fromStdString(str(records.file()))}, records.mountRoot());
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err,
              "kestran-admin: warning: the records file " + str(records.file()) +
                  " is busy: another copy of the program has been writing to it for longer than the setup "
                  "waits, so its tables were neither checked nor brought up to date. The file is there and in "
                  "use; run the setup again when no copy of the program is writing to it\n");
    EXPECT_EQ(ran.out,
              "records file in use by another copy of the program, its tables not checked: " + str(records.file()) +
                  "\n");
}

} // namespace
