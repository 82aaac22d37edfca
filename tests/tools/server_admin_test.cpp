// kestran-admin where the settings keep the records on a PostgreSQL server (the run's throwaway
// server, a database of each test's own): setup, check, backup and restore work there and never on
// a file, migrate moves a records file's rows to it, and an import or a row back from the bin
// leaves the next admission a free ID.
#include "PgServer.h"
#include "TempRecords.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/Settings.h"
#include "db/Statement.h"
#include "upkeep/Backup.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

namespace fs = std::filesystem;
using test::Rows;

// The outcome of one run of the tool. The status is the exit code, or -1 when the process did not
// exit normally (see run). The two standard streams are kept apart so that a test can tell a
// report from a complaint.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

// Each expectation on the tool's words is a plain substring search, so an expected line only has
// to appear somewhere in the stream.
bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The names are sorted so that a comparison with an expected vector does not depend on the order
// the directory gives. The error_code overload makes a missing or unreadable folder give an empty
// list rather than throw.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own database on the run's shared server and a temporary folder. That folder
// holds the settings file, the backups folder and any file the test makes, so nothing is left
// between tests.
class ServerAdmin : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, so without a server database_ stays empty and the test body
    // never runs. conninfo() and settings() are only reached once both have been made.
    void SetUp() override
    {
        server_ = test::PgServer::find();
        if (!server_)
            GTEST_SKIP() << test::PgServer::skipReason();
        database_.emplace(*server_, createTables());
        useServer(database_->conninfo());
    }

    // Whether the test's database starts with the program's tables; EmptyServer turns this off so
    // that setup has to make them.
    virtual bool createTables() const { return true; }

    // The settings file the tool reads: the records on that server, the backups in the test's folder.
    void useServer(const std::string& conninfo)
    {
        // The temporary stream truncates the file on each call, so a later useServer replaces the
        // whole settings. The failure test relies on this to point the tool at broken servers and
        // then back.
        std::ofstream(settings()) << "[records]\nserver=" << conninfo << "\nbackups=" << backups().string() << "\n";
    }

    fs::path settings() const { return fs::path(dir_.path().toStdString()) / "kestran.conf"; }
    fs::path backups() const { return fs::path(dir_.path().toStdString()) / "backups"; }
    // place("") gives the test's folder itself, which the failure test lists to show that no stray
    // file appeared.
    fs::path place(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }
    std::string conninfo() const { return database_->conninfo(); }

    // The tool with the standard streams apart, standard input not a terminal.
    Ran run(const QStringList& arguments, const QByteArray& input = {}) const
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The settings variable points the tool at this test's settings file instead of any the
        // machine has. The working directory is the test's folder, so relative paths and stray
        // files land there.
        environment.insert(db::settingsVariable, QString::fromStdString(settings().string()));
        tool.setProcessEnvironment(environment);
        tool.setWorkingDirectory(dir_.path());
        tool.start(KESTRAN_ADMIN, arguments);
        // The input is written and the channel closed, so the tool reads end-of-file and sees no
        // terminal. This is why a command that must ask is expected to give up with status 2.
        tool.write(input);
        tool.closeWriteChannel();
        // EXPECT rather than ASSERT, so a run that times out after 120 s still returns whatever
        // output it had for the message.
        EXPECT_TRUE(tool.waitForFinished(120000));
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                tool.readAllStandardOutput().toStdString(), tool.readAllStandardError().toStdString()};
    }

    // Every row the query gives on the server, each value as text; NULL as "<null>".
    Rows rows(const std::string& sql) const
    {
        // Each query opens its own connection to the test's database, independent of the settings
        // file, so the checks still see the real records after useServer has pointed the tool
        // elsewhere.
        db::Connection connection;
        connection.OpenServer(conninfo());
        db::Statement statement(connection, sql);
        Rows all;
        while (statement.step()) {
            all.emplace_back();
            for (int i = 0; i < statement.columnCount(); ++i) {
                const db::Value value = statement.column(i);
                // A NULL comes back as std::monostate; it is shown as "<null>" so that it cannot
                // be mistaken for an empty text.
                all.back().push_back(std::holds_alternative<std::monostate>(value) ? "<null>" : db::toText(value));
            }
        }
        return all;
    }

    void exec(const std::string& sql, const std::vector<db::Value>& values = {}) const
    {
        db::Connection connection;
        connection.OpenServer(conninfo());
        db::Command command(connection, sql);
        for (const db::Value& value : values)
            command.Parameters().Append(value);
        command.Execute();
    }

    // An admission as the program makes one: the ID is the server's to give.
    std::int64_t admit(const std::string& name) const
    {
        exec("INSERT INTO student (Name) VALUES (?)", {name});
        // The ID given is read back as the largest ID under that name, so a name admitted twice
        // gives the newer row.
        return std::stoll(rows("SELECT max(ID) FROM student WHERE Name = '" + name + "'").at(0).at(0));
    }

    void seed() const
    {
        // Students 7 and 12, teacher 5 and one account, with their IDs given explicitly; the later
        // tests count and compare against exactly these rows.
        exec("INSERT INTO student (ID, Name, Father_name, Mobile_no) VALUES (7, 'Asha', 'Ravi', '111'), "
             "(12, 'Bilal', 'Omar', '222')");
        exec("INSERT INTO Teacher (ID, Name, Contact_no) VALUES (5, 'Tara', '333')");
        exec("INSERT INTO users (Username, Password) VALUES ('admin', 'hash')");
        // As an import leaves them: the next ID after those given.
        db::Connection connection;
        connection.OpenServer(conninfo());
        connection.keepIdsAfterExplicit("student");
        connection.keepIdsAfterExplicit("Teacher");
    }

    // Members are destroyed in reverse order: the database first, then the server handle, and the
    // temporary folder last.
    QTemporaryDir dir_;
    std::optional<test::PgServer> server_;
    std::optional<test::PgDatabase> database_;
};

// The database is made without the program's tables, for the tests of setup.
class EmptyServer : public ServerAdmin {
protected:
    bool createTables() const override { return false; }
};

TEST_F(EmptyServer, SetupMakesTheTablesOnceChecksThemAndNeverTakesAFile)
{
    Ran ran = run({"setup"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_TRUE(has(ran.err, "lacks the tables users, student, Teacher, student_bin, Teacher_bin, history")) << ran.err;
    EXPECT_TRUE(has(ran.err, "kestran-admin setup --create")) << ran.err;

    // Creating twice shows that --create over tables already there still succeeds and reports the
    // records ready.
    for (int time = 0; time < 2; ++time) {
        ran = run({"setup", "--create"});
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_TRUE(has(ran.out, "records on the server ready")) << ran.out;
    }
    ran = run({"setup"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // After setup the bin and history tables exist and start empty.
    EXPECT_EQ(rows("SELECT count(*) FROM student_bin"), (Rows{{"0"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM history"), (Rows{{"0"}}));

    // The records are on the server alone: a file named as well is refused, never opened.
    const test::TempRecords file;
    // Each command that takes a records file or --records is refused with status 1 once the
    // settings name a server.
    for (const QStringList& arguments :
         {QStringList{"setup", QString::fromStdString(file.file().string())},
          QStringList{"check", "--records", QString::fromStdString(file.file().string())},
          QStringList{"bin", "list", "--records", QString::fromStdString(file.file().string())}}) {
        ran = run(arguments);
        EXPECT_EQ(ran.status, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(has(ran.err, "is not used")) << ran.err;
    }
}

TEST_F(ServerAdmin, CheckReportsTheTablesTheRowsAndTheBackupsAndItsJsonSaysTheSame)
{
    seed();
    Ran ran = run({"check"});
    // The status is 1 here because there is no backup yet, while the tables and rows themselves
    // are reported.
    EXPECT_EQ(ran.status, 1);
    EXPECT_TRUE(has(ran.out, "records server: " + conninfo())) << ran.out;
    EXPECT_TRUE(has(ran.out, "  student: 2 rows\n  Teacher: 1 row\n")) << ran.out;
    EXPECT_TRUE(has(ran.out, "PROBLEM: there is no backup in " + backups().string())) << ran.out;
    // Without the amcheck extension the report mentions pg_amcheck; once the extension exists
    // (below) that mention goes.
    EXPECT_TRUE(has(ran.out, "pg_amcheck")) << ran.out;

    ASSERT_EQ(run({"backup"}).status, 0);
    ran = run({"check"});
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_TRUE(has(ran.out, "\nsound\n")) << ran.out;

    // With the amcheck extension, pg_amcheck reads every table and index, and finds nothing.
    exec("CREATE EXTENSION amcheck");
    ran = run({"check"});
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_FALSE(has(ran.out, "pg_amcheck")) << ran.out;

    ran = run({"check", "--json"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_TRUE(has(ran.out, "\"records_server\": \"" + conninfo() + "\"")) << ran.out;
    EXPECT_TRUE(has(ran.out, "\"sound\": true")) << ran.out;
    EXPECT_TRUE(has(ran.out, "\"student\": 2")) << ran.out;
    // The last backup is reported inside the settings' backups folder, under a name beginning
    // "kestran-".
    EXPECT_TRUE(has(ran.out, "\"last_backup\": \"" + backups().string() + "/kestran-")) << ran.out;

    // A table dropped on the server is named.
    exec("DROP TABLE Teacher_bin");
    // Both a bin table and a column are removed, but only the message for the missing column is
    // asserted.
    exec("ALTER TABLE Teacher DROP COLUMN Field");
    ran = run({"check"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_TRUE(has(ran.out, "PROBLEM: the table Teacher has no field Field")) << ran.out;
}

TEST_F(ServerAdmin, FailuresOfTheServerAreToldInPlainWordsAndLeaveNoFile)
{
    seed();
    // An archive is taken while the settings still reach the server, so that restore has a real
    // archive to fail on.
    const fs::path archive = place("taken.dump");
    ASSERT_EQ(run({"backup", QString::fromStdString(archive.string())}).status, 0);
    const test::TempRecords file;
    // The backups folder is made beforehand, so the check that it stays empty means something
    // rather than passing on a missing folder.
    fs::create_directories(backups());
    const std::string clerk = database_->name() + "_clerk";
    // A role that can log in but has been granted nothing on the test's tables; the server then
    // refuses the tool's queries.
    exec("CREATE ROLE " + clerk + " LOGIN");
    const QTemporaryDir nowhere; // a server that is stopped has no socket there
    // Each broken connection string is paired with the words the tool must use for that failure.
    const struct {
        std::string conninfo;
        std::string words;
    } cases[] = {
        {"host=" + nowhere.path().toStdString() + " user=kestran dbname=" + database_->name(),
         "the server cannot be reached"},
        {conninfo() + " user=nosuch_" + database_->name(), "the server refused the account"},
        {conninfo() + " user=" + clerk, "the server refused access"},
    };
    for (const auto& c : cases) {
        useServer(c.conninfo);
        // Every command that writes aims at the same path, so one existence check covers all of
        // them.
        const fs::path dest = place("new.dump");
        const struct {
            QStringList arguments;
        } commands[] = {
            {{"check"}},
            {{"backup", QString::fromStdString(dest.string())}},
            {{"backup"}},
            {{"restore", "--yes", QString::fromStdString(archive.string())}},
            {{"bin", "list"}},
            {{"export", "students", QString::fromStdString(dest.string())}},
            {{"migrate", "--replace", "--yes", QString::fromStdString(file.file().string())}},
        };
        for (const auto& command : commands) {
            const Ran ran = run(command.arguments);
            const std::string what = c.words + " / " + command.arguments.join(' ').toStdString();
            EXPECT_NE(ran.status, 0) << what;
            EXPECT_TRUE(has(ran.out + ran.err, c.words)) << what << "\n" << ran.out << ran.err;
            // A failed backup or export leaves no partial file at its destination.
            EXPECT_FALSE(fs::exists(dest)) << what;
            EXPECT_EQ(namesIn(backups()), std::vector<std::string>{}) << what;
            // The folder still holds only the settings, the backups folder and the archive taken
            // at the start: no before-restore or before-migrate copy was made.
            EXPECT_EQ(namesIn(place("")), (std::vector<std::string>{"backups", "kestran.conf", "taken.dump"})) << what;
        }
    }
    useServer(conninfo());
    // The seeded students are untouched, so no failed restore or migrate changed the records.
    EXPECT_EQ(rows("SELECT ID FROM student ORDER BY ID"), (Rows{{"7"}, {"12"}}));
}

TEST_F(ServerAdmin, BackupWritesOnlyANewArchiveAndRotatesTheServersBackupsApartFromTheFiles)
{
    seed();
    const fs::path dest = place("one.dump");
    Ran ran = run({"backup", QString::fromStdString(dest.string())});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(has(ran.out, "backup made and checked: " + dest.string())) << ran.out;
    struct stat made {};
    ASSERT_EQ(::stat(dest.c_str(), &made), 0);
    // No permission bits for others: an archive holds personal data.
    EXPECT_EQ(made.st_mode & 0007, 0u) << "a backup holds personal data";
    const auto size = fs::file_size(dest);

    // Never over a file, whatever it holds.
    std::ofstream(place("notes.txt")) << "mine";
    // An earlier backup and an unrelated file are both refused, and the check below shows neither
    // was written over.
    for (const fs::path& taken : {dest, place("notes.txt")}) {
        ran = run({"backup", QString::fromStdString(taken.string())});
        EXPECT_EQ(ran.status, 1);
        EXPECT_TRUE(has(ran.err, "is there already, and a backup never replaces a file")) << ran.err;
    }
    EXPECT_EQ(fs::file_size(dest), size);
    EXPECT_EQ(fs::file_size(place("notes.txt")), 4u);

    // What the archive holds comes back from it.
    ran = run({"restore", "--dry-run", QString::fromStdString(dest.string())});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // A dry-run restore of the archive reports each table's count now and after, here unchanged at
    // 2, 1 and 1.
    EXPECT_TRUE(has(ran.out, "  students: 2 now, 2 after\n  teachers: 1 now, 1 after\n  users: 1 now, 1 after\n"))
        << ran.out;

    // Without DEST: today's in the settings' folder, rotated by the dates of the server's own
    // backups; the file's copies there are not the server's rotation to judge.
    using namespace std::chrono;
    const year_month_day today = upkeep::today();
    fs::create_directories(backups());
    // Forty old backups with each ending, dated 60 to 99 days back, give the rotation something to
    // thin out.
    for (int d = 60; d < 100; ++d)
        for (const std::string_view ending : {upkeep::serverBackupEnding, upkeep::fileBackupEnding})
            std::ofstream(backups() / upkeep::backupName(year_month_day(sys_days(today) - days(d)), ending)) << "old";
    ran = run({"backup"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string todays = upkeep::backupName(today, upkeep::serverBackupEnding);
    EXPECT_TRUE(fs::exists(backups() / todays));
    const auto dumps = upkeep::datedBackups(backups(), upkeep::serverBackupEnding);
    // The exact count depends on the rotation's rule, so only a range is asserted: some of the
    // forty old server backups plus today's remain.
    EXPECT_LT(dumps.size(), 30u);
    EXPECT_GT(dumps.size(), 20u);
    // The file backups are not touched: all forty are still there.
    EXPECT_EQ(upkeep::datedBackups(backups(), upkeep::fileBackupEnding).size(), 40u);

    // A second backup on the same day finds today's name taken and fails with status 1.
    ran = run({"backup"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_TRUE(has(ran.err, "today's backup " + (backups() / todays).string() + " is there already")) << ran.err;

    // A folder: today's name in it.
    fs::create_directories(place("elsewhere"));
    // Given a folder as DEST, the backup takes today's name inside it.
    ASSERT_EQ(run({"backup", QString::fromStdString(place("elsewhere").string())}).status, 0);
    EXPECT_EQ(namesIn(place("elsewhere")), std::vector<std::string>{todays});
}

TEST_F(ServerAdmin, RestoreBringsBackWhatTheBackupTookKeepsTheRecordsAsideAndTheNextAdmissionWorks)
{
    seed();
    const fs::path archive = place("taken.dump");
    ASSERT_EQ(run({"backup", QString::fromStdString(archive.string())}).status, 0);
    // The records now differ from the archive: 7 is gone, two students are admitted and the
    // teacher is renamed, so there are 3 students against the archive's 2.
    exec("DELETE FROM student WHERE ID = 7");
    admit("Chen");
    admit("Dana");
    exec("UPDATE Teacher SET Name = 'Changed'");

    Ran ran = run({"restore", QString::fromStdString(archive.string())});
    // Without --yes and with no terminal to ask, restore ends with the misuse status 2 and changes
    // nothing.
    EXPECT_EQ(ran.status, 2);
    EXPECT_TRUE(has(ran.err, "there is no terminal to ask")) << ran.err;
    ran = run({"restore", "--dry-run", QString::fromStdString(archive.string())});
    EXPECT_EQ(ran.status, 0);
    EXPECT_TRUE(has(ran.out, "  students: 3 now, 2 after\n")) << ran.out;
    // The dry run left the 3 students in place.
    EXPECT_EQ(rows("SELECT count(*) FROM student"), (Rows{{"3"}}));

    ran = run({"restore", "--yes", QString::fromStdString(archive.string())});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(rows("SELECT ID, Name FROM student ORDER BY ID"), (Rows{{"7", "Asha"}, {"12", "Bilal"}}));
    EXPECT_EQ(rows("SELECT Name FROM Teacher"), (Rows{{"Tara"}}));
    // Exactly one copy of the records as they were is kept aside in the backups folder, under the
    // before-restore name.
    const std::vector<std::string> kept = namesIn(backups());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].starts_with("kestran.before-restore-")) << kept[0];

    const std::int64_t next = admit("Esha");
    // After the restore, the next admission must not collide with the restored IDs 7 and 12.
    EXPECT_GT(next, 12);

    // The records as they were come back from the copy kept aside.
    ASSERT_EQ(run({"restore", "--yes", QString::fromStdString((backups() / kept[0]).string())}).status, 0);
    // Restoring the kept copy brings back the state before the first restore: Bilal plus the two
    // admitted students.
    EXPECT_EQ(rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Bilal"}, {"Chen"}, {"Dana"}}));

    // Only an archive of the records is restored.
    std::ofstream(place("text.dump")) << "not an archive";
    // A text file is refused with status 1.
    ran = run({"restore", "--yes", QString::fromStdString(place("text.dump").string())});
    EXPECT_EQ(ran.status, 1);
    EXPECT_TRUE(has(ran.err, "is not a backup of the server's records")) << ran.err;
}

// A records file with what an office's file holds: users, students, a teacher, a row in a bin,
// the history, and IDs given once and gone (sqlite_sequence).
void fillFile(const test::TempRecords& file)
{
    // The student sequence is set to 40, so the file has given IDs up to 40 even though its
    // highest row is 12 and its bin holds 30. The address carries a newline, which must survive
    // the move.
    file.exec("INSERT INTO users (Username, Password) VALUES ('Admin', 'h1'), ('clerk', 'h2');"
              "INSERT INTO student (ID, Name, Father_name, Address) VALUES (7, 'Asha', 'Ravi', 'Pune ' || "
              "char(10) || 'India'), (12, 'Bilal', 'Omar', 'Agra');"
              "INSERT INTO Teacher (ID, Name) VALUES (5, 'Tara');"
              "INSERT INTO student_bin (ID, Name, Deleted_at) VALUES (30, 'Gone', '2026-01-02 10:00:00');"
              "INSERT INTO history (At, Account, Action, Table_name, Row_id) VALUES ('2026-01-02 10:00:00', "
              "'Admin', 'delete', 'student', 30);"
              "UPDATE sqlite_sequence SET seq = 40 WHERE name = 'student'");
}

TEST_F(ServerAdmin, MigrateCopiesEveryTableWithItsIdsAndTheNextAdmissionFollowsTheFilesIds)
{
    const test::TempRecords file;
    fillFile(file);
    const QString path = QString::fromStdString(file.file().string());

    // A dry-run migrate reports and copies nothing: the server stays empty.
    Ran ran = run({"migrate", "--dry-run", path});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(has(ran.out, "nothing was copied")) << ran.out;
    EXPECT_EQ(rows("SELECT count(*) FROM student"), (Rows{{"0"}}));

    ran = run({"migrate", path});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(rows("SELECT ID, Name, Father_name, Address FROM student ORDER BY ID"),
              (Rows{{"7", "Asha", "Ravi", "Pune \nIndia"}, {"12", "Bilal", "Omar", "Agra"}}));
    EXPECT_EQ(rows("SELECT ID, Name FROM Teacher"), (Rows{{"5", "Tara"}}));
    EXPECT_EQ(rows("SELECT Username, Password FROM users ORDER BY rowid"), (Rows{{"Admin", "h1"}, {"clerk", "h2"}}));
    EXPECT_EQ(rows("SELECT ID, Name, Deleted_at FROM student_bin"), (Rows{{"30", "Gone", "2026-01-02 10:00:00"}}));
    EXPECT_EQ(rows("SELECT Action, Row_id FROM history"), (Rows{{"delete", "30"}}));
    // An ID the file gave once is never given again, nor one in the bin.
    EXPECT_EQ(admit("Chen"), 41);
    exec("INSERT INTO Teacher (Name) VALUES ('Uma')");
    EXPECT_EQ(rows("SELECT ID FROM Teacher WHERE Name = 'Uma'"), (Rows{{"6"}}));
    exec("INSERT INTO users (Username, Password) VALUES ('third', 'h3')");
    // The direct inserts added no history row; the only row there is the one migrated from the
    // file.
    EXPECT_EQ(rows("SELECT count(*) FROM history"), (Rows{{"1"}}));

    // A server with records is replaced only when told to, and asked first.
    ran = run({"migrate", path});
    EXPECT_EQ(ran.status, 1);
    // The counts include the rows added on the server since: Chen, the teacher Uma and the account
    // third.
    EXPECT_TRUE(has(ran.err, "holds records already (3 students, 2 teachers, 3 users)")) << ran.err;
    EXPECT_TRUE(has(ran.err, "--replace")) << ran.err;
    ran = run({"migrate", "--replace", path});
    // --replace still asks first; with no terminal it gives status 2 and the students are
    // unchanged.
    EXPECT_EQ(ran.status, 2);
    EXPECT_TRUE(has(ran.err, "there is no terminal to ask")) << ran.err;
    EXPECT_EQ(rows("SELECT count(*) FROM student"), (Rows{{"3"}}));
    ran = run({"migrate", "--replace", "--yes", path});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(rows("SELECT ID FROM student ORDER BY ID"), (Rows{{"7"}, {"12"}}));
    EXPECT_EQ(rows("SELECT Username FROM users ORDER BY rowid"), (Rows{{"Admin"}, {"clerk"}}));
    const std::vector<std::string> kept = namesIn(backups());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].starts_with("kestran.before-migrate-")) << kept[0];
    // IDs given on the server before are not given again either.
    EXPECT_EQ(admit("Dana"), 42);

    // A file made before there were bins or a history replaces the server's bins and history too:
    // the people deleted and the changes made on the server before are not left beside it.
    file.exec("DROP TABLE student_bin; DROP TABLE history");
    // Before this replace, the server's bin still holds the row migrated earlier.
    ASSERT_EQ(rows("SELECT count(*) FROM student_bin"), (Rows{{"1"}}));
    ran = run({"migrate", "--replace", "--yes", path});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(rows("SELECT ID FROM student ORDER BY ID"), (Rows{{"7"}, {"12"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM student_bin"), (Rows{{"0"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM history"), (Rows{{"0"}}));
}

TEST_F(ServerAdmin, MigrateNamesEveryValueTheServerCannotHoldAndMovesNothing)
{
    const test::TempRecords file;
    fillFile(file);
    // Five values the server cannot take, one in each of users, student (twice), Teacher and
    // student_bin.
    file.exec("UPDATE student SET Name = CAST(X'41004200' AS TEXT) WHERE ID = 7;"
              "UPDATE student SET Address = CAST(X'4167C3' AS TEXT) WHERE ID = 12;"
              "UPDATE Teacher SET Email_id = X'00FF' WHERE ID = 5;"
              "UPDATE student_bin SET ID = 'thirty';"
              "INSERT INTO users (Username, Password) VALUES ('ADMIN', 'h3')");
    // Both the dry run and the real migrate must name the same values and fail with status 1.
    for (const QStringList& arguments : {QStringList{"migrate", "--dry-run"}, QStringList{"migrate"}}) {
        const Ran ran = run(arguments + QStringList{QString::fromStdString(file.file().string())});
        EXPECT_EQ(ran.status, 1);
        // Each bad value is named by table, ID or row number, and field, followed by one summary
        // line with the count.
        for (const std::string& line : std::vector<std::string>{
                 "kestran-admin: users, row 3, field Username: the user name of row 1 in another letter case",
                 "kestran-admin: student, ID 7, field Name: text with a NUL character",
                 "kestran-admin: student, ID 12, field Address: bytes that are not UTF-8 text",
                 "kestran-admin: Teacher, ID 5, field Email_id: binary data",
                 "kestran-admin: student_bin, row 1, field ID: text where the server keeps a number",
                 "kestran-admin: 5 values of " + file.file().string() +
                     " cannot be held by the server. Nothing was moved",
             })
            EXPECT_TRUE(has(ran.err, line)) << line << "\n" << ran.err;
    }
    // Nothing reached any table: the move is all or nothing.
    for (const char* table : {"users", "student", "Teacher", "student_bin", "history"})
        EXPECT_EQ(rows(std::string("SELECT count(*) FROM ") + table), (Rows{{"0"}})) << table;
}

TEST_F(ServerAdmin, AnImportOrARowBackFromTheBinLeavesTheNextAdmissionAFreeId)
{
    const fs::path csv = place("students.csv");
    std::ofstream(csv) << "ID,Name,Father_name,Mother_name,Gender,Mobile_no,Email_id,Course,Duration,Address\n"
                          "1,Asha,Ravi,Meena,Female,111,a@x,Art,3,Pune\n"
                          "2,Bilal,Omar,Sara,Male,222,b@x,Law,2,Agra\n"
                          // An ID left empty is the next one, as on a file.
                          ",Cyrus,Dev,Tina,Male,333,c@x,Art,1,Goa\n";
    // The third CSV line has an empty ID, so the import gives it the next one after 1 and 2, which
    // is 3.
    Ran ran = run({"import", "students", QString::fromStdString(csv.string())});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(rows("SELECT ID FROM student WHERE Name = 'Cyrus'"), (Rows{{"3"}}));
    // After the import the next admission follows the imported IDs: 4.
    EXPECT_EQ(admit("Chen"), 4);

    exec("INSERT INTO student_bin (ID, Name, Deleted_at) VALUES (5, 'Dana', '2026-01-02 10:00:00')");
    // A row brought back from the bin with ID 5 moves the next admission past it, to 6.
    ran = run({"bin", "restore", "student", "5"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(rows("SELECT Name FROM student WHERE ID = 5"), (Rows{{"Dana"}}));
    EXPECT_EQ(admit("Esha"), 6);
}

TEST_F(ServerAdmin, ExportAndEraseWorkOnTheServerAndEraseNamesItsArchives)
{
    seed();
    ASSERT_EQ(run({"backup"}).status, 0);
    const fs::path csv = place("out.csv");
    Ran ran = run({"export", "students", QString::fromStdString(csv.string())});
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::ifstream in(csv);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The export quotes every value, the ID included.
    EXPECT_TRUE(has(written, "\"7\",\"Asha\",\"Ravi\"")) << written;

    ran = run({"erase", "student", "7"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    // Erase names today's backup of the server as one that still holds the erased student.
    EXPECT_TRUE(has(ran.out, (backups() / upkeep::backupName(upkeep::today(), upkeep::serverBackupEnding)).string()))
        << ran.out;
    EXPECT_EQ(rows("SELECT ID FROM student"), (Rows{{"12"}}));
}

TEST_F(ServerAdmin, TheLogInsDailyBackupIsLeftToTheToolsTimer)
{
    const test::TempRecords file;
    // The settings are set in this process, as the program does when it starts, pointing at the
    // server.
    db::Settings settings;
    settings.from = this->settings();
    settings.server = conninfo();
    settings.backupsFolder = backups();
    db::useSettings(settings);
    bool told = false;
    // The callback would be given a message if the background backup reported anything.
    upkeep::backUpInBackground([&](const std::string&) { told = true; });
    upkeep::waitForBackup();
    // The process-wide settings are cleared again so that nothing after this test reads them.
    db::useSettings(std::nullopt);
    EXPECT_FALSE(told);
    // With the records on a server, the background backup makes neither the file's backup folder
    // nor the settings' one.
    EXPECT_FALSE(fs::exists(upkeep::backupFolder(file.file())));
    EXPECT_FALSE(fs::exists(backups()));
}

} // namespace
