// kestran-admin as scripts and administrators at a terminal expect a Debian tool to behave: every
// error line starts with its name, -V, a question before a restore (and none taken for granted
// where no terminal is there to answer), --dry-run, "-" for standard input and output, and --json.
#include "AdminFixture.h"
#include "Faults.h"

#include "store/Students.h"
#include "upkeep/Backup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using test::Admin;
using test::allStudents;
using test::Rows;

// One run's result: the exit status, standard output and standard error, kept as they came out.
// The function `tool` sets the status to -1 if the tool crashed, so a crash cannot be read as
// success.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

// The tool with its standard streams apart, given `input` on standard input (never a terminal).
Ran tool(const QStringList& arguments, const QByteArray& input = {}, const fs::path& in = fs::temp_directory_path())
{
    QProcess process;
    // Relative paths given to the tool resolve against `in`. That is how a bare file name such as
    // "copy.mdb" lands in the test's own folder when that folder is passed.
    process.setWorkingDirectory(QString::fromStdString(in.string()));
    process.start(KESTRAN_ADMIN, arguments);
    // Closing the write channel gives the tool end-of-file. A read from standard input (an import
    // from "-", or an answer) then ends instead of waiting. With no `input`, the tool sees an
    // empty stream that is not a terminal.
    process.write(input);
    process.closeWriteChannel();
    // On a timeout the expectation fails, but whatever output had arrived is still read and
    // returned.
    EXPECT_TRUE(process.waitForFinished(60000));
    // A crash gives -1, which matches none of the codes the tests expect (0, 1 and 2).
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// The tool at a terminal of its own (script(1) gives it one), the answer typed into it.
Ran atTerminal(const QStringList& arguments, const QByteArray& typed)
{
    // Each argument is put in single quotes, so the shell that script(1) starts takes it as one
    // word, for example a path holding spaces.
    QStringList command{KESTRAN_ADMIN};
    for (const QString& argument : arguments)
        command << "'" + argument + "'";
    QProcess process;
    // --return passes the tool's exit code through. --quiet keeps script's own start and end
    // messages out of the output. /dev/null throws away the typescript file.
    process.start("script", {"--quiet", "--return", "--command", command.join(' '), "/dev/null"});
    // The bytes reach the tool through the terminal as typed keys. An empty array means end of
    // input with no answer at all.
    process.write(typed);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    // A terminal has one stream for both.
    return {process.exitCode(), process.readAllStandardOutput().toStdString(), {}};
}

// A substring test: true when `part` appears anywhere in `text`.
bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// What is in the folder: each name, its bytes and when it was last changed.
std::map<std::string, std::pair<std::string, fs::file_time_type>> contents(const fs::path& folder)
{
    // Keyed by full path, so two snapshots compare equal only with the same files, the same bytes
    // and the same change times. A write of identical bytes still shows up through the time.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> all;
    // Recursive, so files under backups/ count too. Directories are not recorded, so only a new or
    // changed regular file shows up.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            all[entry.path().string()] = {test::fileBytes(entry.path()), entry.last_write_time()};
    return all;
}

// Adds, on top of test::Admin, runs of the tool pointed at the fixture's records file.
class Habits : public Admin {
protected:
    QStringList withRecords(QStringList arguments) const
    {
        // --records is appended after the other arguments, so every run made through the fixture
        // works on the fixture's file.
        return arguments << "--records" << QString::fromStdString(records.file().string());
    }
    Ran runTool(const QStringList& arguments, const QByteArray& input = {}) const
    {
        // Runs in the temporary directory, with `input` on standard input.
        return tool(withRecords(arguments), input);
    }
    // A backup of the two students and the teacher, then a third student admitted after it.
    QString backupThenAdmit()
    {
        const QString backup = path("backups/kestran-2026-03-14.mdb");
        // The backup is taken first, so it holds 2 students, 1 teacher and 0 users. The inserts
        // that follow make the live file 3, 1 and 1. The restore question and the dry run both
        // quote these counts.
        EXPECT_EQ(runTool({"backup", QString::fromStdString(records.file().string()), backup}).status, 0);
        records.exec("INSERT INTO student (Name) VALUES ('Chitra'); INSERT INTO users VALUES ('ann', 'x')");
        return backup;
    }
};

TEST_F(Habits, EveryErrorLineStartsWithTheToolsName)
{
    // A real backup is needed so that a plain "restore BACKUP" fails only for want of --yes
    // (status 2), not for a missing file.
    const QString backup = path("backup.mdb");
    ASSERT_EQ(runTool({"backup", QString::fromStdString(records.file().string()), backup}).status, 0);
    // The header names a field the student table does not have.
    std::ofstream(folder() / "bad.csv") << "Name,Colour\nAnn,Red\n";
    // Status 2 is for a wrongly given command. Status 1 is for a failure while doing the work.
    const struct {
        QStringList arguments;
        int status;
        const char* says; // a part of standard error
    } cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "no command \"frobnicate\""},
        {{"--frobnicate"}, 2, "--frobnicate"},
        {{"check", "-x"}, 2, "-x"},
        {{"check", "a.mdb", "b.mdb"}, 2, "b.mdb"},
        {{"check", "--", "-x"}, 2, "cannot start with \"-\""},
        {{"backup", "-"}, 2, "cannot start with \"-\""},
        {{"restore"}, 2, "BACKUP is required"},
        {{"restore", backup}, 2, "--yes"},
        {{"restore", "--yes", path("none.mdb")}, 1, "no backup there"},
        {{"bin"}, 2, "A subcommand is required"},
        {{"bin", "restore", "pupil", "3"}, 2, "pupil not in {student,teacher}"},
        {{"bin", "restore", "student", "3x"}, 2, "\"3x\" is not an ID"},
        {{"bin", "restore", "student", "99"}, 1, "no deleted student with ID 99"},
        {{"export", "pupils", "-"}, 2, "pupils not in {students,teachers}"},
        {{"export", "students", path("gone/out.csv")}, 1, "cannot be made: No such file or directory"},
        {{"import", "students"}, 2, "FILE.csv is required"},
        {{"import", "students", path("bad.csv")}, 1, "has no field \"Colour\""},
        {{"import", "students", "-"}, 1, "standard input: no header row"},
        // Several lines: each has the name.
        {{"setup", path("nowhere/kestran.mdb")}, 1, "kestran-admin:   kestran-admin setup --create"},
    };
    // For each case, the trace shows the arguments, so a failure names the case that broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Ran ran = runTool(c.arguments);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_TRUE(has(ran.err, c.says)) << ran.err;
        // ASSERT here ends the whole test on the first case with no message at all, since the
        // checks below would mean nothing.
        ASSERT_FALSE(ran.err.empty());
        EXPECT_TRUE(ran.err.ends_with('\n')) << ran.err;
        // SkipEmptyParts drops the empty piece after the final newline. Every real line, including
        // the extra lines of a multi-line message such as setup's hint, must carry the prefix.
        for (const QString& line : QString::fromStdString(ran.err).split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith("kestran-admin: ")) << line.toStdString();
    }
}

// As cp takes one: a file of that name where the tool runs.
TEST_F(Habits, ABackupToABareFileNameIsMadeWhereTheToolRuns)
{
    // With folder() as the working directory, "copy.mdb" must be made in folder().
    const Ran ran =
        tool(withRecords({"backup", QString::fromStdString(records.file().string()), "copy.mdb"}), {}, folder());
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The message echoes the name as given, not an absolute path.
    EXPECT_EQ(ran.out, "backup made and checked: copy.mdb\n");
    EXPECT_EQ(test::integrityCheck(folder() / "copy.mdb"), "ok");
}

TEST_F(Habits, DashCapitalVIsTheVersion)
{
    // No --records here: printing the version needs no records file.
    const Ran version = tool({"--version"});
    EXPECT_EQ(version.status, 0);
    // KESTRAN_PROJECT_VERSION comes from the build. The output is exactly name, space, version,
    // newline.
    EXPECT_EQ(version.out, std::string("kestran-admin ") + KESTRAN_PROJECT_VERSION + "\n");
    const Ran v = tool({"-V"});
    EXPECT_EQ(v.status, 0);
    // Same bytes as --version.
    EXPECT_EQ(v.out, version.out);
}

TEST_F(Habits, RestoreWithoutATerminalChangesNothingUnlessToldYes)
{
    const QString backup = backupThenAdmit();
    const auto before = contents(folder());

    // Standard input is a pipe here, not a terminal. The "y" is never read as an answer, and the
    // tool exits 2 before touching anything.
    Ran ran = runTool({"restore", backup}, "y\n");
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(has(ran.err, "there is no terminal to ask whether to: nothing was changed. Run it again with --yes"))
        << ran.err;
    EXPECT_EQ(contents(folder()), before) << "a \"y\" on standard input is no answer";

    ran = runTool({"restore", "--yes", backup});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The backup's 2 students are back and the third student is gone.
    EXPECT_EQ(records.rows("SELECT count(*) FROM student"), (Rows{{"2"}}));
}

TEST_F(Habits, RestoreAtATerminalAsksNamingBothFilesAndTakesOnlyYes)
{
    // ASSERT so the terminal runs below are not attempted without script(1).
    ASSERT_EQ(QProcess::execute("script", {"--quiet", "--return", "--command", "true", "/dev/null"}), 0)
        << "script(1), which gives the tool a terminal, is missing";
    const QString backup = backupThenAdmit();
    // The live file's counts (3 students, 1 teacher, 1 user) come from backupThenAdmit, as do the
    // backup's (2, 1, 0). The singular is used for one and the plural for zero.
    const std::string question = "kestran-admin: replace the records file " + records.file().string() +
        " (3 students, 1 teacher, 1 user) with the backup " + backup.toStdString() +
        " (2 students, 1 teacher, 0 users)? The file is kept beside it as it is now. [y/N] ";
    const auto before = contents(folder());
    // Answers that are not exactly "y": "n", a bare Enter, "yess" (which only starts with y), and
    // end of input. All count as no: exit 1, files untouched.
    for (const QByteArray& answer : {QByteArray("n\n"), QByteArray("\n"), QByteArray("yess\n"), QByteArray()}) {
        SCOPED_TRACE(answer.toStdString());
        const Ran ran = atTerminal(withRecords({"restore", backup}), answer);
        EXPECT_EQ(ran.status, 1);
        EXPECT_TRUE(has(ran.out, question)) << ran.out;
        EXPECT_TRUE(has(ran.out, "kestran-admin: nothing was restored")) << ran.out;
        EXPECT_EQ(contents(folder()), before);
    }
    const Ran ran = atTerminal(withRecords({"restore", backup}), "y\n");
    EXPECT_EQ(ran.status, 0) << ran.out;
    // Both streams arrive in `out` at a terminal, so the success message is looked for there.
    EXPECT_TRUE(has(ran.out, "restored " + records.file().string())) << ran.out;
    EXPECT_EQ(records.rows("SELECT count(*) FROM student"), (Rows{{"2"}}));
}

TEST_F(Habits, RestoreDryRunSaysWhatWouldChangeAndWritesNothing)
{
    const QString backup = backupThenAdmit();
    const auto before = contents(folder());
    const std::string file = records.file().string();

    Ran ran = runTool({"restore", "--dry-run", backup});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The kept file's name shows the literal words DATE-TIME, not a time. This keeps the output
    // the same on every run, which the next comparison relies on.
    EXPECT_EQ(ran.out,
              "would replace the records file " + file + " with the backup " + backup.toStdString() +
                  "\n"
                  "  students: 3 now, 2 after\n"
                  "  teachers: 1 now, 1 after\n"
                  "  users: 1 now, 0 after\n"
                  "the records file as it is would be kept beside it as kestran.mdb.before-restore-DATE-TIME\n"
                  "nothing was changed (--dry-run)\n");
    EXPECT_EQ(ran.err, "");
    // Neither the question nor --yes: a dry run asks nothing and does nothing either way.
    EXPECT_EQ(runTool({"restore", "-n", "--yes", backup}).out, ran.out);
    EXPECT_EQ(contents(folder()), before);

    // A backup the restore would refuse is refused in the same words.
    ran = runTool({"restore", "--dry-run", QString::fromStdString(file)});
    // Status 1 and the same words as a real restore would give.
    EXPECT_EQ(ran.status, 1);
    EXPECT_TRUE(has(ran.err, "is the records file itself")) << ran.err;

    // No records file: it would be made.
    fs::rename(records.file(), folder() / "elsewhere.mdb");
    // The records file is moved away rather than deleted, and its path is left free.
    ran = runTool({"restore", "--dry-run", backup});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // With no live file, only the backup's counts (2, 1, 0) are given.
    EXPECT_TRUE(has(ran.out,
                    "would make the records file " + file + " (there is none) from the backup " + backup.toStdString() +
                        " (2 students, 1 teacher, 0 users)\n"))
        << ran.out;
    EXPECT_FALSE(fs::exists(records.file()));
}

TEST_F(Habits, ExportToStandardOutputAndImportFromStandardInputGiveTheRowsBack)
{
    // Student 20 has awkward values: a comma and a doubled quote, quotes, a CR LF inside a field,
    // an empty string, NULL, a leading plus, a leading equals sign, a leading apostrophe, and
    // non-ASCII text.
    records.exec("INSERT INTO student VALUES (20, 'D''Souza, Jr.', '\"q\"', 'one' || char(13, 10) || 'two', '', "
                 "NULL, '+44 20', '=1+1', '''Tis', '山田')");
    // ifnull turns the NULL Mobile_no into '', so the comparison holds whether import brings it
    // back as NULL or as empty.
    const char* const all = "SELECT ID, Name, Father_name, Mother_name, Gender, ifnull(Mobile_no, ''), Email_id, "
                            "Course, Duration, Address FROM student ORDER BY ID";
    const Rows before = records.rows(all);

    const Ran out = runTool({"export", "students", "-"});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.err, "");
    ASSERT_EQ(runTool({"export", "students", path("file.csv")}).status, 0);
    // Standard output must match the file export byte for byte.
    EXPECT_EQ(out.out, test::fileBytes(folder() / "file.csv")) << "standard output holds the CSV file and nothing else";

    records.exec("DELETE FROM student");
    const Ran in = runTool({"import", "students", "-"}, QByteArray::fromStdString(out.out));
    EXPECT_EQ(in.status, 0) << in.err;
    // Three rows: the fixture's two students plus student 20.
    EXPECT_EQ(in.out, "3 rows added from standard input\n");
    EXPECT_EQ(records.rows(all), before);

    // A refusal comes before the first row, however many rows come before the one refused:
    // nothing goes out.
    records.exec("UPDATE student SET Address = x'00ff' WHERE ID = 20; UPDATE student SET Address = "
                 "printf('%.*c', 200000, 'a') WHERE ID = 7");
    const Ran refused = runTool({"export", "students", "-"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(has(refused.err, "the student with ID 20 has binary data in its field Address")) << refused.err;
}

TEST_F(Habits, CheckAndTheBinSpeakJsonWithTheRightValues)
{
    Ran ran = runTool({"check", "--json"});
    // With no backup yet, check reports a problem and exits 1.
    EXPECT_EQ(ran.status, 1) << "no backup yet";
    QJsonParseError error{};
    QJsonObject check = QJsonDocument::fromJson(QByteArray::fromStdString(ran.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << ran.out;
    EXPECT_EQ(check.value("sound"), QJsonValue(false));
    ASSERT_EQ(check.value("problems").toArray().size(), 1) << ran.out;
    EXPECT_TRUE(check.value("problems").toArray()[0].toString().startsWith("there is no backup in "));
    EXPECT_EQ(check.value("last_backup"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(check.value("records_file").toString().toStdString(), records.file().string());
    // Row counts per table, keyed by table name, for all six tables.
    EXPECT_EQ(
        check.value("rows").toObject(),
        (QJsonObject{
            {"users", 0}, {"student", 2}, {"Teacher", 1}, {"student_bin", 0}, {"Teacher_bin", 0}, {"history", 0}}));

    ASSERT_EQ(runTool({"backup"}).status, 0);
    ran = runTool({"check", "--json"});
    EXPECT_EQ(ran.status, 0) << ran.out;
    check = QJsonDocument::fromJson(QByteArray::fromStdString(ran.out)).object();
    EXPECT_EQ(check.value("sound"), QJsonValue(true));
    EXPECT_EQ(check.value("problems"), QJsonValue(QJsonArray()));
    EXPECT_EQ(check.value("last_backup").toString().toStdString(),
              (folder() / "backups" / upkeep::backupName(upkeep::today())).string());

    // An empty bin prints an empty array, not null and not nothing.
    ran = runTool({"bin", "list", "--json"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(ran.out)), QJsonDocument(QJsonArray())) << ran.out;

    ASSERT_TRUE(store::deleteStudent(12));
    // The teacher rows carry a text ID and a NULL ID, so the JSON must keep each ID as it is.
    records.exec("INSERT INTO Teacher_bin (ID, Name, Deleted_at) VALUES ('T-9', 'Odd', '2026-03-14 09:30:00'), "
                 "(NULL, 'None', '2026-03-14 09:31:00')");
    ran = runTool({"bin", "list", "--json"});
    EXPECT_EQ(ran.status, 0);
    const QJsonDocument bin = QJsonDocument::fromJson(QByteArray::fromStdString(ran.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << ran.out;
    ASSERT_TRUE(bin.isArray()) << ran.out;
    const QJsonArray rows = bin.array();
    // The student comes first, then the teachers in the order checked below.
    ASSERT_EQ(rows.size(), 3) << ran.out;
    const QJsonObject student = rows[0].toObject();
    EXPECT_EQ(student.value("kind"), QJsonValue("student"));
    EXPECT_EQ(student.value("id"), QJsonValue(12));
    // Qt keeps JSON numbers as doubles, so isDouble means a number.
    EXPECT_TRUE(student.value("id").isDouble()) << "a number, not text";
    EXPECT_EQ(student.value("name"), QJsonValue("Bilal"));
    // deleteStudent stamps the current time, so only the shape is checked: ISO form ending in Z.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(student.value("deleted_at").toString())
                    .hasMatch())
        << ran.out;
    // A stored "YYYY-MM-DD HH:MM:SS" comes out with T between date and time and Z at the end.
    EXPECT_EQ(
        rows[1].toObject(),
        (QJsonObject{{"kind", "teacher"}, {"id", "T-9"}, {"name", "Odd"}, {"deleted_at", "2026-03-14T09:30:00Z"}}));
    // A NULL ID becomes JSON null, not a missing key or an empty string.
    EXPECT_EQ(rows[2].toObject().value("id"), QJsonValue(QJsonValue::Null));
}

} // namespace
