// The administrator's tool, run as the administrator runs it, on records files in temporary
// folders: its misuse, setup and check, backup and restore, the bin, and CSV export and import.
#include "AdminFixture.h"
#include "Faults.h"
#include "Workbook.h"

#include "store/Students.h"
#include "store/Teachers.h"
#include "upkeep/Backup.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using test::Admin;
using test::admin;
using test::allStudents;
using test::Outcome;
using test::Rows;

// Each case: the arguments, the expected exit code (0 for help and version, 2 for misuse), and
// text the output must hold.
TEST_F(Admin, MisuseGetsItsMessageAndExitCodeTwoAndNoFileIsMadeOfAnOption)
{
    const struct {
        QStringList arguments;
        int exitCode;
        const char* said;
    } cases[] = {
        {{"--help"}, 0, "Usage: kestran-admin [OPTIONS]"},
        {{"check", "--help"}, 0, "Usage: kestran-admin check [OPTIONS] [FILE]"},
        {{"bin", "restore", "--help"}, 0, "KIND"},
        {{"--version"}, 0, "kestran-admin 1.0"},
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "no command \"frobnicate\""},
        {{"check", "-x"}, 2, "-x"},
        {{"check", "--", "-x"}, 2, "a file name cannot start with \"-\": write ./-x"},
        {{"backup", "--", "-x"}, 2, "cannot start with \"-\""},
        {{"export", "students", "--", "-x.csv"}, 2, "cannot start with \"-\""},
        {{"restore"}, 2, "BACKUP is required"},
        {{"bin"}, 2, "A subcommand is required"},
        {{"bin", "restore", "pupil", "3"}, 2, "pupil not in {student,teacher}"},
        {{"bin", "restore", "student", "3x"}, 2, "\"3x\" is not an ID"},
        {{"import", "students"}, 2, "FILE.csv is required"},
        {{"export", "pupils", "out.csv"}, 2, "pupils not in {students,teachers}"},
    };
    for (const auto& c : cases) {
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(' ').toStdString() << ": " << result.out;
        EXPECT_NE(result.out.find(c.said), std::string::npos)
            << c.arguments.join(' ').toStdString() << ": " << result.out;
    }
    // After "--" the arguments -x and -x.csv are taken as file names and refused, and neither may
    // appear as a file in the system temporary folder.
    for (const char* made : {"-x", "-x.csv"})
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / made));
}

TEST_F(Admin, SetupBringsAnOlderFileUpToDateAndCheckTellsASoundFileFromABrokenOne)
{
    // A file made before there were bins.
    records.exec("DROP TABLE student_bin; DROP TABLE Teacher_bin");
    // The students before setup; setup must add the bin tables without touching them.
    const Rows before = records.rows(allStudents);
    Outcome result = admin({"setup", QString::fromStdString(records.file().string())});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    // SQLite compares names byte by byte by default, so the upper-case Teacher_bin sorts before
    // student_bin.
    EXPECT_EQ(records.rows("SELECT name FROM sqlite_master WHERE name LIKE '%bin' ORDER BY name"),
              (Rows{{"Teacher_bin"}, {"student_bin"}}));
    EXPECT_EQ(records.rows(allStudents), before);

    // backup with no file names writes into the folder's backups directory under today's name,
    // which check must then report as the last backup.
    ASSERT_EQ(run({"backup"}).exitCode, 0);
    const std::string today = upkeep::backupName(upkeep::today());
    result = run({"check"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    // Each table's row count, the last backup's path ending its line, and the verdict sound.
    for (const std::string& line :
         {std::string("student: 2 rows"), std::string("Teacher: 1 row"), std::string("users: 0 rows"),
          std::string("student_bin: 0 rows"), "last backup: " + (folder() / "backups" / today).string() + "\n",
          std::string("sound")})
        EXPECT_NE(result.out.find(line), std::string::npos) << line << " in " << result.out;

    // Dropping a field the program needs makes check name it and exit 1, though the file itself is
    // undamaged.
    records.exec("ALTER TABLE student DROP COLUMN Course");
    result = run({"check"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("PROBLEM: the table student has no field Course"), std::string::npos) << result.out;

    // Damaged pages give NOT SOUND instead.
    test::corruptPages(records.file());
    result = run({"check"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("NOT SOUND"), std::string::npos) << result.out;

    // A missing file is an error with exit 1, and check must not create it on the way.
    result = admin({"check", path("nothing-here.mdb")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(folder() / "nothing-here.mdb")) << "check makes no file";
}

TEST_F(Admin, BinRestorePutsADeletedRowBackWithItsIdAndRefusesAnIdInUse)
{
    // The students to match once both deleted ones are restored.
    const Rows before = records.rows(allStudents);
    // Deleting through the store puts the rows in the bins: three rows in all, two students and
    // one teacher, as the list must say.
    ASSERT_TRUE(store::deleteStudent(12));
    ASSERT_TRUE(store::deleteStudent(7));
    ASSERT_TRUE(store::deleteTeacher(5));
    Outcome result = run({"bin", "list"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("student 12"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("teacher 5"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("3 rows in the bin"), std::string::npos) << result.out;

    result = run({"bin", "restore", "student", "12"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    result = run({"bin", "restore", "student", "7"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    // Restored rows keep their IDs and fields, so the whole table equals what it was and the bin
    // is left empty.
    EXPECT_EQ(records.rows(allStudents), before) << "whole, with their own IDs";
    EXPECT_EQ(records.rows("SELECT count(*) FROM student_bin"), (Rows{{"0"}}));

    // A second restore of the same ID finds nothing in the bin and fails with exit 1.
    result = run({"bin", "restore", "student", "12"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("no deleted student with ID 12 in the bin"), std::string::npos) << result.out;

    // Someone was given the ID meanwhile: the bin keeps its row and the table is untouched.
    records.exec("INSERT INTO Teacher (ID, Name) VALUES (5, 'New')");
    // Teacher 5 waits in Teacher_bin while a new teacher holds ID 5; the restore must refuse, and
    // the next two checks show both tables unchanged.
    result = run({"bin", "restore", "teacher", "5"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("a teacher with ID 5 is in the records already"), std::string::npos) << result.out;
    EXPECT_EQ(records.rows("SELECT ID, Name FROM Teacher"), (Rows{{"5", "New"}}));
    EXPECT_EQ(records.rows("SELECT ID, Name FROM Teacher_bin"), (Rows{{"5", "Tara"}}));
}

TEST_F(Admin, RestorePutsASoundBackupBackKeepsTheOldFileAndRefusesADamagedOneOrABusyFile)
{
    const QString backup = path("backups/kestran-2026-03-14.mdb");
    Outcome result = run({"backup", QString::fromStdString(records.file().string()), backup});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    // The backup itself must pass SQLite's integrity check before it is used.
    EXPECT_EQ(test::integrityCheck(backup.toStdString()), "ok");
    const Rows backedUp = records.rows(allStudents);

    // Changes made after the backup, so the restored state can be told apart from the current one.
    records.exec("DELETE FROM student WHERE ID = 7; INSERT INTO student (Name) VALUES ('after')");
    const Rows changed = records.rows(allStudents);

    // A damaged copy of the good backup: restore must refuse it without touching the records.
    fs::copy_file(backup.toStdString(), folder() / "damaged.mdb");
    test::corruptPages(folder() / "damaged.mdb");
    result = run({"restore", path("damaged.mdb")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("is not a sound backup"), std::string::npos) << result.out;
    EXPECT_EQ(records.rows(allStudents), changed);

    {
        // Holds the records file's write lock only for this block; the restore inside must fail as
        // busy, and the lock is gone before the restore below.
        test::WriteLockHolder busy(records.file());
        result = run({"restore", "--yes", backup});
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("in use by another copy of the program"), std::string::npos) << result.out;
    EXPECT_EQ(records.rows(allStudents), changed);

    // With --yes and no lock held, the backup replaces the records.
    result = run({"restore", "--yes", backup});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(records.rows(allStudents), backedUp);
    EXPECT_EQ(test::integrityCheck(records.file()), "ok");
    // The replaced file is kept beside the records under a name starting
    // kestran.mdb.before-restore-; exactly one must exist, and the output must name it.
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder()))
        if (entry.path().filename().string().starts_with("kestran.mdb.before-restore-"))
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u) << result.out;
    EXPECT_NE(result.out.find(aside[0].string()), std::string::npos) << result.out;
    // Moving that file back must give the changed rows again, so the old file was kept whole.
    fs::rename(aside[0], records.file());
    EXPECT_EQ(records.rows(allStudents), changed) << "the file as it was, kept whole";
}

TEST_F(Admin, ADamagedRecordsFileIsReplacedWholeAndKeptAside)
{
    const QString backup = path("good.mdb");
    ASSERT_EQ(run({"backup", QString::fromStdString(records.file().string()), backup}).exitCode, 0);
    const Rows backedUp = records.rows(allStudents);
    // Text overwrites the records, so the file is no database at all; restore must still replace
    // it and say where the old one was kept.
    std::ofstream(records.file(), std::ios::trunc) << "not a database any more";
    const Outcome result = run({"restore", "--yes", backup});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(records.rows(allStudents), backedUp);
    EXPECT_NE(result.out.find("kept as"), std::string::npos) << result.out;
}

TEST_F(Admin, ExportThenImportGivesTheSameRowsForAwkwardValues)
{
    // A value of 1 << 20 = 1048576 bytes for the second row's Address.
    const std::string megabyte(1 << 20, 'm');
    // Values that trouble CSV and spreadsheets: an apostrophe with a comma, double quotes, a CR LF
    // and a lone LF inside fields, an empty string, NULL, a leading +, =, @, apostrophe or -,
    // non-Latin scripts, an emoji and padding spaces.
    records.exec("DELETE FROM student; INSERT INTO student VALUES "
                 "(1, 'D''Souza, Jr.', '\"quoted\"', 'line one' || char(13, 10) || 'line two', '', NULL, '+44 20', "
                 "'=HYPERLINK(\"x\")', '''Tis', '-'),"
                 "(2, '山田太郎', 'Zoë', 'שלום', '😀', '@home', '  spaced  ', char(10), ',', '" +
                 megabyte + "')");
    // ifnull lets the NULL Mobile_no match whether import gives it back as NULL or as an empty
    // string.
    const Rows before = records.rows("SELECT ID, Name, Father_name, Mother_name, Gender, ifnull(Mobile_no, ''), "
                                     "Email_id, Course, Duration, Address FROM student ORDER BY ID");
    const QString csv = path("students.csv");
    Outcome result = run({"export", "students", csv});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const std::string text = test::fileBytes(csv.toStdString());
    // The file starts with a fixed byte sequence, then a header in which every name is quoted.
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF\"ID\",\"Name\",\"Father_name\"")) << text.substr(0, 60);
    // Quotes inside a field are doubled, and the CR LF stays inside the quoted field instead of
    // ending the row.
    EXPECT_NE(text.find("\"D'Souza, Jr.\",\"\"\"quoted\"\"\",\"line one\r\nline two\""), std::string::npos);
    // The formula is written with an apostrophe in front so a spreadsheet keeps it as text; since
    // the rows after import equal those before, import must take that apostrophe off again while
    // 'Tis keeps its own.
    EXPECT_NE(text.find("\"'=HYPERLINK(\"\"x\"\")\""), std::string::npos) << "a formula stays text";

    // Emptying the table first lets import put back IDs 1 and 2 without clashing.
    records.exec("DELETE FROM student");
    result = run({"import", "students", csv});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("2 rows added"), std::string::npos) << result.out;
    EXPECT_EQ(records.rows("SELECT ID, Name, Father_name, Mother_name, Gender, ifnull(Mobile_no, ''), Email_id, "
                           "Course, Duration, Address FROM student ORDER BY ID"),
              before);
}

TEST_F(Admin, ExportWritesRealsExactlyAndRefusesBinaryData)
{
    // A file whose fields were typed by another program keeps reals and binary data as they are.
    records.exec("DROP TABLE student; CREATE TABLE student (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, "
                 "Duration REAL); INSERT INTO student VALUES (1, 'Asha', 12345678.9), (2, 'Ravi', 0.1), "
                 "(3, 'Meena', 3.0), (4, 'Omar', -1e-300)");
    // Values and their storage types are both compared, so each real must come back as a real.
    const char* const reals = "SELECT ID, Duration, typeof(Duration) FROM student ORDER BY ID";
    const Rows before = records.rows(reals);
    const QString csv = path("students.csv");
    Outcome result = run({"export", "students", csv});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const std::string text = test::fileBytes(csv.toStdString());
    // Each real is written in its shortest exact form, and 3.0 keeps its point.
    for (const char* written : {"\"12345678.9\"", "\"0.1\"", "\"3.0\"", "\"-1e-300\""})
        EXPECT_NE(text.find(written), std::string::npos) << written << " in " << text;
    records.exec("DELETE FROM student");
    result = run({"import", "students", csv});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(records.rows(reals), before);

    fs::remove(csv.toStdString());
    // A blob in Duration: export must fail with exit 1 and name the row and the field.
    records.exec("INSERT INTO student VALUES (9, 'Tara', x'00ff')");
    result = run({"export", "students", csv});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("the student with ID 9 has binary data in its field Duration"), std::string::npos)
        << result.out;
    // Neither the CSV nor a .partial file beside it is left after the failure.
    EXPECT_FALSE(fs::exists(csv.toStdString()));
    EXPECT_FALSE(fs::exists(csv.toStdString() + ".partial")) << "nothing is left behind";
}

TEST_F(Admin, AnXlsxExportKeepsEveryFieldButTheIdAsTextUnderBoldFrozenHeadings)
{
    records.exec(
        "DELETE FROM student; INSERT INTO student VALUES "
        "(3, 'Asha', '', '=1+1', 'Female', '07700900123', '00123', '1/2', '3.50', '123456789012345678'),"
        "(41, '山田太郎', NULL, '  spaced  ', '', '1.5e3', '-7', 'TRUE', '0', 'line one' || char(10) || 'two')");
    ::chmod(records.file().c_str(), 0640);
    // An upper-case extension must still give a workbook.
    const QString xlsx = path("students.XLSX");
    const Outcome result = run({"export", "students", xlsx});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("2 rows written"), std::string::npos) << result.out;
    struct stat made {};
    ASSERT_EQ(::stat(xlsx.toStdString().c_str(), &made), 0);
    // The new file takes the mode the records file was given above, 0640.
    EXPECT_EQ(made.st_mode & 0777, 0640u) << "the records file's mode";
    // The folder holds just the records and the workbook, so no working file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 2) << "nothing left beside it";

    const test::Workbook book = test::readWorkbook(xlsx.toStdString());
    EXPECT_TRUE(book.headingFrozen);
    const std::string headings[] = {"ID",        "Name",     "Father_name", "Mother_name", "Gender",
                                    "Mobile_no", "Email_id", "Course",      "Duration",    "Address"};
    // Columns A to J hold the ten headings; each must be bold text, not a number, with its column
    // at least as wide as the heading's length in characters.
    for (char column = 'A'; column <= 'J'; ++column) {
        const test::Cell heading = book.cells.at(std::string(1, column) + "1");
        EXPECT_EQ(heading.text, headings[column - 'A']);
        EXPECT_NE(heading.kind, "n");
        EXPECT_TRUE(heading.bold) << heading.text;
        EXPECT_GE(book.widths.at(column - 'A' + 1), static_cast<double>(heading.text.size())) << heading.text;
    }
    // Column J must fit its longest value, the 18-digit "123456789012345678".
    EXPECT_GE(book.widths.at(10), 18.0) << "as wide as its longest value";
    // Only the ID column is numeric; every other value, however numeric it looks, is an inline
    // string, so a leading zero, 1.5e3, TRUE or "=1+1" stays as written.
    const struct {
        const char* cell;
        const char* kind;
        std::string text;
    } cells[] = {
        {"A2", "n", "3"},
        {"D2", "inlineStr", "=1+1"},
        {"F2", "inlineStr", "07700900123"},
        {"G2", "inlineStr", "00123"},
        {"H2", "inlineStr", "1/2"},
        {"I2", "inlineStr", "3.50"},
        {"J2", "inlineStr", "123456789012345678"},
        {"A3", "n", "41"},
        {"B3", "inlineStr", "山田太郎"},
        {"D3", "inlineStr", "  spaced  "},
        {"F3", "inlineStr", "1.5e3"},
        {"G3", "inlineStr", "-7"},
        {"H3", "inlineStr", "TRUE"},
        {"I3", "inlineStr", "0"},
        {"J3", "inlineStr", "line one\ntwo"},
    };
    for (const auto& c : cells) {
        ASSERT_TRUE(book.cells.contains(c.cell)) << c.cell;
        const test::Cell& cell = book.cells.at(c.cell);
        EXPECT_EQ(cell.kind, c.kind) << c.cell;
        EXPECT_EQ(cell.text, c.text) << c.cell;
        EXPECT_FALSE(cell.bold) << c.cell;
    }
    // C2 was '', C3 NULL and E3 '': each leaves no cell at all.
    for (const char* empty : {"C2", "C3", "E3"})
        EXPECT_FALSE(book.cells.contains(empty)) << empty << ": an empty field is an empty cell";
}

TEST_F(Admin, AnXlsxExportRefusesWhatASpreadsheetCannotHoldAndLeavesNoFile)
{
    // Each row breaks the workbook one way: binary data, an embedded NUL, or 32768 characters made
    // by SQLite's printf, one more than the 32767 the message names.
    const struct {
        std::string row;
        const char* said;
    } cases[] = {
        {"(9, 'Tara', x'00ff')", "the student with ID 9 has binary data in its field Father_name, which a spreadsheet"},
        {"(9, 'Tara', 'x' || char(0) || 'y')", "the student with ID 9: the field Father_name holds a NUL character"},
        {"(9, 'Tara', printf('%.32768c', 'x'))",
         "the student with ID 9: the field Father_name holds 32768 characters, more than the 32767"},
    };
    const QString xlsx = path("students.xlsx");
    for (const auto& c : cases) {
        // The earlier case's row 9 is deleted first, so each case holds only its own bad row.
        records.exec("DELETE FROM student WHERE ID = 9; INSERT INTO student (ID, Name, Father_name) VALUES " + c.row);
        const Outcome result = run({"export", "students", xlsx});
        EXPECT_EQ(result.exitCode, 1) << c.row;
        EXPECT_NE(result.out.find(c.said), std::string::npos) << c.row << " -> " << result.out;
        // Only the records file remains, so a refused export leaves no part of the workbook.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1)
            << c.row << ": nothing left beside the records";
    }
}

TEST_F(Admin, ImportRefusesTheWholeFileNamingTheLineOfTheFirstBadRow)
{
    const Rows before = records.rows(allStudents);
    const struct {
        std::string csv;
        const char* said;
    } cases[] = {
        {"Name,Course\nAnn,Art\n\"two\nlines\",Law\nBob\n", "line 5: 1 fields where the header has 2"},
        {"Name,Course\nAnn,Art\nB\"ob,Law\n", "line 3: not CSV"},
        {"Name,Colour\nAnn,Red\n", "line 1: the student table has no field \"Colour\""},
        {"ID,Name\n30,Ann\n12,Bob\n", "line 3: a row with the ID 12 is in the table already"},
        {"ID,Name\n30,Ann\nx1,Bob\n", "line 3: the ID \"x1\" is not a whole number"},
        {"Name,Course\nAnn,\"Art\n", "line 2: a quoted field is never closed"},
        {"Name\n\xff\xfe\n", "line 2: the field \"Name\" is not UTF-8 text"},
        // What the screens cannot reach, or the store cannot give IDs after.
        {"ID,Name\n30,Ann\n9223372036854775807,Max\n",
         "line 3: the ID 9223372036854775807 is not one the program "
         "can take: an ID is a whole number from 1 to 999999999999999"},
        {"ID,Name\n1000000000000000,Big\n", "line 2: the ID 1000000000000000 is not one the program can take"},
        {"ID,Name\n99999999999999999999,Huge\n", "line 2: the ID 99999999999999999999 is not one the program can take"},
        {"ID,Name\n0,Zero\n", "line 2: the ID 0 is not one the program can take"},
        {"ID,Name\n-3,Minus\n", "line 2: the ID -3 is not one the program can take"},
        {"ID,Name\n+3,Plus\n", "line 2: the ID \"+3\" is not a whole number"},
        // Text the screens would show as something else, or that is not text at all.
        {std::string("Name,Course\nA\0nn,Art\n", 21), "line 2: the field \"Name\" holds a NUL character"},
        {"Name,Course\nAnn,\xC0\xAF\n", "line 2: the field \"Course\" is not UTF-8 text"},
        {"Name,Course\nAnn,\xE0\x80\xAF\n", "line 2: the field \"Course\" is not UTF-8 text"},
        {"Name,Course\nAnn,\xED\xA0\x80\n", "line 2: the field \"Course\" is not UTF-8 text"},
        {"Name,Course\nAnn,\xF4\x90\x80\x80\n", "line 2: the field \"Course\" is not UTF-8 text"},
    };
    // Written in binary mode so the CRs, the NUL and the invalid bytes reach the tool unchanged.
    for (const auto& c : cases) {
        std::ofstream(folder() / "in.csv", std::ios::trunc | std::ios::binary) << c.csv;
        const Outcome result = run({"import", "students", path("in.csv")});
        EXPECT_EQ(result.exitCode, 1) << c.csv;
        EXPECT_NE(result.out.find(c.said), std::string::npos) << c.csv << " -> " << result.out;
        EXPECT_EQ(records.rows(allStudents), before) << "nothing of " << c.csv;
    }
    // CR LF line ends are accepted, and a row holding a lone comma adds a student with two empty
    // fields.
    std::ofstream(folder() / "in.csv", std::ios::trunc | std::ios::binary) << "Name,Course\r\nAnn,Art\r\n,\r\n";
    const Outcome result = run({"import", "students", path("in.csv")});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    // Both added rows have IDs above 12, in the file's order.
    EXPECT_EQ(records.rows("SELECT Name, Course FROM student WHERE ID > 12"), (Rows{{"Ann", "Art"}, {"", ""}}));
}

} // namespace
