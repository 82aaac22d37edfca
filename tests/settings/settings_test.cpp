// The settings file that says where the records are: what it accepts, what it refuses and why,
// and that the program's actions, its boxes, its daily backup and the administrator's tool all
// follow it. The programs themselves are run as an administrator runs them: --help and --version
// without a display, a refused settings file stopping them with a plain line.
#include "TempRecords.h"

#include "db/Settings.h"
#include "gui/MessageBox.h"
#include "store/Accounts.h"
#include "store/ConnectionStrings.h"
#include "upkeep/Backup.h"
#include "upkeep/Setup.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A settings file of the test's own, owner-writable only unless told otherwise.
fs::path writeSettings(const fs::path& folder, const std::string& text, mode_t mode = 0644)
{
    const fs::path file = folder / "kestran.conf";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    ::chmod(file.c_str(), mode);
    return file;
}

// What reading the file says: "" when it was taken, otherwise the refusal.
std::string refusalOf(const fs::path& file)
{
    try {
        db::readSettings(file);
    } catch (const db::SettingsError& error) {
        return error.what();
    }
    return "";
}

// Puts the settings in force back to none when the test ends, whatever it did.
struct SettingsInForce {
    ~SettingsInForce()
    {
        ::unsetenv(db::settingsVariable);
        db::useSettings(db::Settings{});
    }
};

TEST(SettingsFile, NamesTheRecordsFileInTheWaysAnAdministratorWritesIt)
{
    const QTemporaryDir dir;
    struct Case {
        const char* text;
        const char* file;
    } cases[] = {
        {"[records]\nfile=/var/lib/kestran/kestran.mdb\n", "/var/lib/kestran/kestran.mdb"},
        {"# where the office's records are\n\n; another comment\n[records]\n  file = /srv/a b.mdb  \n", "/srv/a b.mdb"},
        {"[Records]\r\nFILE=/srv/kestran.mdb\r\n", "/srv/kestran.mdb"},
        {"\xEF\xBB\xBF[records]\nfile=/srv/kestran.mdb ; moved here in March\n", "/srv/kestran.mdb"},
        {"[records]\nfile=/srv/k;estran.mdb", "/srv/k;estran.mdb"},
    };
    for (const Case& c : cases) {
        const fs::path conf = writeSettings(dir.path().toStdString(), c.text);
        ASSERT_EQ(refusalOf(conf), "") << c.text;
        const db::Settings read = db::readSettings(conf);
        EXPECT_EQ(read.recordsFile, fs::path(c.file)) << c.text;
        EXPECT_EQ(read.from, conf);
    }
}

TEST(SettingsFile, NamesADatabaseServerWithItsBackupsFolder)
{
    const QTemporaryDir dir;
    struct Case {
        std::string text;
        std::string server;
        std::string backups;
    } cases[] = {
        {"[records]\nserver=service=kestran\n", "service=kestran", db::defaultServerBackups},
        {"[Records]\nSERVER = host=db1 dbname=kestran user=office sslmode=verify-full\nbackups=/srv/kb\n",
         "host=db1 dbname=kestran user=office sslmode=verify-full", "/srv/kb"},
        // A password file's name is no password.
        {"[records]\nserver=host=db1 passfile=/home/office/.pgpass\n", "host=db1 passfile=/home/office/.pgpass",
         db::defaultServerBackups},
        {"[records]\nserver=postgresql://office@db1/kestran\n", "postgresql://office@db1/kestran",
         db::defaultServerBackups},
    };
    for (const Case& c : cases) {
        const fs::path conf = writeSettings(dir.path().toStdString(), c.text);
        ASSERT_EQ(refusalOf(conf), "") << c.text;
        const db::Settings read = db::readSettings(conf);
        EXPECT_EQ(read.server, c.server) << c.text;
        EXPECT_EQ(read.backupsFolder, fs::path(c.backups)) << c.text;
        EXPECT_TRUE(read.recordsFile.empty()) << c.text;
    }
}

TEST(SettingsFile, RefusesWhatWouldLeaveTheRecordsInDoubtSayingWhy)
{
    const QTemporaryDir dir;
    struct Case {
        std::string text;
        std::string says;
    } cases[] = {
        {"", "names no records: it needs a line file=PATH (or server=CONNECTION) under [records]"},
        {"[records]\n# file=/srv/kestran.mdb\n", "names no records"},
        {"[records]\nfile=\n", "(line 2) names no records file after file="},
        {"[records]\nfile=kestran.mdb\n", "(line 2) names the records file \"kestran.mdb\", which is not a full path"},
        {"[records]\nfile=\"/srv/kestran.mdb\"\n", "which is not a full path"},
        {"[records]\nfile=/srv/kestran.mdb\nserver=host=db1\n",
         "(line 3) names both a records file (file=) and a database server (server=)"},
        {"[records]\nserver=host=db1\nfile=/srv/kestran.mdb\n",
         "(line 3) names both a database server (server=) and a records file (file=)"},
        {"[records]\nserver=host=db1\nserver=host=db2\n", "(line 3) names the database server twice"},
        {"[records]\nserver=\n", "(line 2) names no database server after server="},
        {"[records]\nserver=host=db1 password=secret\n", "(line 2) holds a password in its server= setting"},
        {"[records]\nserver=host=db1 PassWord = secret\n", "holds a password in its server= setting"},
        {"[records]\nserver=password=secret host=db1\n", "holds a password in its server= setting"},
        {"[records]\nserver=postgresql://office:secret@db1/kestran\n", "holds a password in its server= address"},
        {"[records]\nserver=postgresql://office@db1/kestran?password=secret\n", "holds a password in its server="},
        // Secrets only libpq's own reading finds: a client key's passphrase, an escaped key.
        {"[records]\nserver=host=db1 sslkey=/etc/k.key sslpassword=hunter2\n",
         "holds a password in its server= setting (sslpassword)"},
        {"[records]\nserver=postgresql://db1/kestran?%70assword=secret\n",
         "holds a password in its server= setting (password)"},
        {"[records]\nserver=host=db1 hots=db2\n",
         "(line 2) has a server= setting libpq cannot read: invalid connection option"},
        {"[records]\nserver=host=db1\nbackups=backups\n",
         "(line 3) names the backups folder \"backups\", which is not"},
        {"[records]\nfile=/srv/kestran.mdb\nbackups=/srv/backups\n",
         "names a backups folder (backups=) for a records file"},
        {"[records]\nfiel=/srv/kestran.mdb\n", "(line 2) has a setting \"fiel\" under [records] that this program"},
        {"[display]\nsize=large\n[records]\nfile=/srv/kestran.mdb\n",
         "(line 2) has a section [display] that this program does not know"},
        {"file=/srv/kestran.mdb\n", "(line 1) holds \"file\" outside a section: it belongs under [records]"},
        {"[records]\nfile=/srv/a.mdb\nfile=/srv/b.mdb\n", "(line 3) names the records file twice"},
        {"[records]\nfile=/srv/a.mdb\n  /srv/b.mdb\n", "(line 3) names the records file twice"},
        {"[records\nfile=/srv/kestran.mdb\n", "cannot be read at line 1: it is not a [section], a name=value setting"},
        {"[records]\nfile /srv/kestran.mdb\n", "cannot be read at line 2"},
        {"[records]\nfile=/" + std::string(300, 'a') + "\n", "has a line longer than 198 characters (line 2)"},
        {std::string("[records]\nfile=/srv/a.mdb\0\n", 27), "is not a text file"},
    };
    for (const Case& c : cases) {
        const fs::path conf = writeSettings(dir.path().toStdString(), c.text);
        const std::string refusal = refusalOf(conf);
        EXPECT_TRUE(has(refusal, "the settings file " + conf.string() + " ")) << c.text << "\n" << refusal;
        EXPECT_TRUE(has(refusal, c.says)) << c.text << "\n" << refusal;
    }
}

TEST(SettingsFile, IsRefusedWhereAnotherAccountCouldChangeIt)
{
    const QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const std::string text = "[records]\nfile=/srv/kestran.mdb\n";
    struct Case {
        mode_t mode;
        bool taken;
    } cases[] = {{0644, true}, {0600, true}, {0444, true}, {0664, false}, {0646, false}, {0666, false}};
    for (const Case& c : cases) {
        const fs::path conf = writeSettings(folder, text, c.mode);
        const std::string refusal = refusalOf(conf);
        EXPECT_EQ(refusal.empty(), c.taken) << std::oct << c.mode << ": " << refusal;
        if (!c.taken) {
            EXPECT_TRUE(has(refusal, "may be changed by other accounts than root and its owner")) << refusal;
            EXPECT_TRUE(has(refusal, "chmod go-w " + conf.string())) << refusal;
        }
    }
    fs::create_directory(folder / "folder.conf");
    EXPECT_TRUE(has(refusalOf(folder / "folder.conf"), "is not a plain file"));
    EXPECT_TRUE(has(refusalOf(folder / "missing.conf"), "does not exist"));
}

TEST(SettingsFile, TheOneKestranConfigNamesIsReadOnceAndMustExist)
{
    SettingsInForce restore;
    const QTemporaryDir dir;
    const fs::path conf = writeSettings(dir.path().toStdString(), "[records]\nfile=/srv/kestran.mdb\n");
    ::setenv(db::settingsVariable, conf.c_str(), 1);
    db::useSettings(std::nullopt);
    EXPECT_EQ(db::settings().recordsFile, fs::path("/srv/kestran.mdb"));
    // A change meanwhile is taken at the next start, not halfway through a run.
    writeSettings(dir.path().toStdString(), "[records]\nfile=/srv/other.mdb\n");
    EXPECT_EQ(db::settings().recordsFile, fs::path("/srv/kestran.mdb"));

    const std::string missing = dir.path().toStdString() + "/missing.conf";
    ::setenv(db::settingsVariable, missing.c_str(), 1);
    db::useSettings(std::nullopt);
    for (int call = 0; call < 2; ++call) {
        try {
            db::settings();
            ADD_FAILURE() << "settings from a missing file were taken";
        } catch (const db::SettingsError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "the settings file " + missing + " named by KESTRAN_CONFIG does not exist");
        }
    }
}

int usersIn(const fs::path& file)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM users", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// The office's records where the settings put them, outside any drive path.
class RecordsInSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixed path leads to a file of its own, which nothing may touch.
        fixedFile = fixed.file();
        upkeep::createRecordsFile(fixedFile);
        folder = fs::path(dir.path().toStdString()) / "var lib";
        fs::create_directory(folder);
        records = folder / "records.mdb";
        upkeep::createRecordsFile(records);
        conf = writeSettings(dir.path().toStdString(), "[records]\nfile=" + records.string() + "\n");
        db::useSettings(db::readSettings(conf));
    }

    test::TempRecords fixed{false};
    SettingsInForce restore;
    QTemporaryDir dir;
    fs::path fixedFile;
    fs::path folder;
    fs::path records;
    fs::path conf;
};

TEST_F(RecordsInSettings, TheProgramsActionsItsBoxesAndItsBackupFollowThem)
{
    EXPECT_EQ(store::recordsFilePath(), records);
    EXPECT_EQ(store::recordsFileName(), records.string());
    ASSERT_TRUE(store::signUp("alice", "secret"));
    EXPECT_EQ(usersIn(records), 1);
    EXPECT_EQ(usersIn(fixedFile), 0);

    // The box names the file once, on a line of its own, as the settings name it.
    const QString words = gui::failureWords(store::FailureKind::MissingFile);
    EXPECT_TRUE(words.endsWith(QString::fromStdString("Records file:\n" + records.string()))) << words.toStdString();
    EXPECT_EQ(words.count(QString::fromStdString(records.string())), 1) << words.toStdString();
    EXPECT_FALSE(words.contains("Kestranwork")) << words.toStdString();

    upkeep::setToday([] { return year_month_day{year{2026}, month{3}, day{13}}; });
    upkeep::backUpInBackground();
    upkeep::waitForBackup();
    upkeep::setToday({});
    EXPECT_TRUE(fs::exists(folder / "backups" / "kestran-2026-03-13.mdb"));
    EXPECT_FALSE(fs::exists(fixed.mountRoot() / "d/Kestranwork/backups"));
}

struct Ran {
    int status;
    std::string out;
    std::string err;
};

// A program as an administrator runs it, with the settings file named or none at all, and no
// display unless one is asked for.
Ran run(const QString& program, const QStringList& args, const fs::path& settings, const QString& platform = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        env.insert("QT_QPA_PLATFORM", platform);
    env.remove(db::settingsVariable);
    if (!settings.empty())
        env.insert(db::settingsVariable, QString::fromStdString(settings.string()));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(30000)) << args.join(' ').toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

TEST_F(RecordsInSettings, TheAdministratorsToolFollowsThemAndRefusesWhatTheProgramRefuses)
{
    const Ran backup = run(KESTRAN_ADMIN, {"backup"}, conf);
    EXPECT_EQ(backup.status, 0) << backup.out << backup.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "backups"), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(fixed.mountRoot() / "d/Kestranwork/backups"));

    // The check finds that backup beside the records the settings name.
    const Ran check = run(KESTRAN_ADMIN, {"check"}, conf);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_TRUE(has(check.out, records.string())) << check.out;

    ::chmod(conf.c_str(), 0664);
    for (const QStringList& args : {QStringList{"check"}, QStringList{"setup", "--create"}}) {
        const Ran refused = run(KESTRAN_ADMIN, args, conf);
        EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
        EXPECT_EQ(refused.err,
                  "kestran-admin: the settings file " + conf.string() +
                      " may be changed by other accounts than root and its owner (mode 0664), so "
                      "it is not used; make it writable by its owner alone: chmod go-w " +
                      conf.string() + "\n");
    }
    // Help and the version are what the administrator reads to mend it.
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"setup", "--help"}, QStringList{"--version"}}) {
        const Ran help = run(KESTRAN_ADMIN, args, conf);
        EXPECT_EQ(help.status, 0) << args.join(' ').toStdString() << help.err;
    }

    writeSettings(dir.path().toStdString(), "[records]\nserver=host=db1\n");
    const Ran server = run(KESTRAN_ADMIN, {"check"}, conf);
    EXPECT_EQ(server.status, 1) << server.err;
}

TEST(Program, AnswersHelpAndItsVersionWithoutADisplay)
{
    const Ran version = run(KESTRAN_PROGRAM, {"--version"}, {});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("kestran ") + KESTRAN_PROJECT_VERSION + "\n");
    EXPECT_EQ(run(KESTRAN_PROGRAM, {"-v"}, {}).out, version.out);

    for (const QString option : {"--help", "-h"}) {
        const Ran help = run(KESTRAN_PROGRAM, {option}, {});
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_TRUE(help.out.starts_with("Usage: kestran [OPTION]...\n")) << help.out;
        EXPECT_TRUE(has(help.out, "/etc/kestran/kestran.conf")) << help.out;
        EXPECT_EQ(help.err, "");
    }

    const Ran wrong = run(KESTRAN_PROGRAM, {"--frobnicate"}, {}, "offscreen");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(has(wrong.err, "kestran: unknown option or argument \"--frobnicate\"")) << wrong.err;
}

TEST(Program, DoesNotStartOnRefusedSettings)
{
    const QTemporaryDir dir;
    const fs::path conf = writeSettings(dir.path().toStdString(), "[records]\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert(db::settingsVariable, QString::fromStdString(conf.string()));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(KESTRAN_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    std::string err;
    // The line comes before the box, which waits for someone to read it; the system's request to
    // end closes it.
    QTRY_VERIFY_WITH_TIMEOUT((err += program.readAllStandardError().toStdString(), has(err, "not started")), 30000);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(has(err,
                    "kestran: not started: the settings file " + conf.string() +
                        " names no records: it needs a line file=PATH (or server=CONNECTION) under [records]\n"))
        << err;
}

} // namespace
