// What kestran-admin import looks at before it adds a file's rows: a dry run that adds nothing,
// values a spreadsheet changed on the way, a file separated by semicolons or tabs, and rows that
// look like someone on the records already or like an earlier row of the file.
#include "AdminFixture.h"
#include "Faults.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using test::Admin;
using test::allStudents;
using test::Outcome;
using test::Rows;

class Import : public Admin {
protected:
    // Writes csv to in.csv and imports it as the given kind, students unless a case passes
    // "teachers"; any options follow the file name on the command line, and the run's Outcome
    // comes back.
    Outcome import(const std::string& csv, const QStringList& options = {}, const char* kind = "students")
    {
        // Binary mode keeps every byte as the case wrote it, and trunc makes each call replace the
        // previous file rather than add to it.
        std::ofstream(folder() / "in.csv", std::ios::trunc | std::ios::binary) << csv;
        return run(QStringList{"import", kind, path("in.csv")} + options);
    }
};

TEST_F(Import, ADryRunShowsTheRowsItWouldAddAndAddsNothing)
{
    // The records file's bytes before the run: a dry run must leave the file byte for byte the
    // same, not just with the same rows.
    const std::string before = test::fileBytes(records.file());
    std::string csv = "Name,Father_name,Course\n";
    // Twelve rows whose Course holds a quoted comma, so the listing must show "Art, Law" as one
    // field.
    for (int i = 1; i <= 12; ++i)
        csv += "Student " + std::to_string(i) + ",Father " + std::to_string(i) + ",\"Art, Law\"\n";
    const Outcome result = import(csv, {"--dry-run"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    for (const char* said : {"12 rows would be added from", "nothing was added",
                             "line 2: Name \"Student 1\", Father_name \"Father 1\", Course \"Art, Law\"",
                             "line 11: Name \"Student 10\"", "... and 2 more rows"})
        EXPECT_NE(result.out.find(said), std::string::npos) << said << " in " << result.out;
    // Student 11 is the first row past the listed ten; looking for "Student 1" would not do, as it
    // is a prefix of Student 10, 11 and 12.
    EXPECT_EQ(result.out.find("Student 11"), std::string::npos) << result.out;
    EXPECT_EQ(test::fileBytes(records.file()), before) << "the records file is as it was";
}

TEST_F(Import, ValuesASpreadsheetChangedAreWarnedAboutAndOrdinaryOnesAreNot)
{
    // Each case is a whole file and text its warning must hold after the "kestran-admin: warning:
    // " prefix. In the leading-zero cases a value is named when most of its column starts with a
    // zero (3 of 4 for Mobile_no, 4 of 5 for Email_id); the last case, with one zero-led number of
    // 4, must pass without a word.
    const struct {
        std::string csv;
        const char* warned; // nothing: no warning at all
    } cases[] = {
        {"Name,Mobile_no\nAnn,1.23456789012346E+17\n",
         "line 2: Mobile_no \"1.23456789012346E+17\" is a number in "
         "scientific notation"},
        {"Name,Address\nAnn,Flat 2\nBob,1.23457E+017\n", "line 3: Address \"1.23457E+017\" is a number in scientific"},
        {"Name,Course\nAnn,Art\nBob,Law\nCid,01/02/26\nDan,BBA\n",
         "line 4: Course \"01/02/26\" looks like a date a spreadsheet made"},
        {"Name,Mobile_no\nAnn,98450 12345\nBob,2026-02-01\nCid,98450 12346\n", "line 3: Mobile_no \"2026-02-01\""},
        {"Name,Course\nAnn,Art\nBob,2-Jan\n", "line 3: Course \"2-Jan\" looks like a date"},
        {"Name,Mobile_no\nA,07700900123\nB,0770 090 0124\nC,07700-900125\nD,7700900126\n",
         "line 5: Mobile_no \"7700900126\" may have lost its leading zero"},
        {"Name,Email_id\nA,00123\nB,00124\nC,00125\nD,00126\nE,127\n", "line 6: Email_id \"127\" may have lost"},
        // Ordinary data: nothing to say.
        {"Name,Father_name,Mobile_no,Course,Duration,Address\n"
         "Jan-Erik,O'Neil,+44 7700 900123,B.Sc. 2-year,3,12/3 MG Road\n"
         "Asha,Verma,9876543210,BBA,1.5,Flat 2-B\n"
         "Bilal,Khan,09876543211,1e5,2,\"Plot 7, Sector 1/2\"\n"
         "Chen,Li,98765 43212,M.A.,3.50,4-5 Park Lane\n",
         nullptr},
        // A column the office keeps dates in is taken as it is.
        {"Name,Duration\nAnn,31/03/2027\nBob,30.06.2027\nCid,3\n", nullptr},
        // Numbers that never had a leading zero, beside a few that do.
        {"Name,Mobile_no\nA,9876543210\nB,9876543211\nC,09876543212\nD,9876543213\n", nullptr},
    };
    // Every case is a dry run, so nothing is added and no cleanup is needed between cases; exit
    // code 0 shows that in these cases a warning does not stop the run.
    for (const auto& c : cases) {
        const Outcome result = import(c.csv, {"--dry-run"});
        EXPECT_EQ(result.exitCode, 0) << c.csv << " -> " << result.out;
        // With no expected warning the output must not hold the word at all, so a stray warning on
        // ordinary data fails the case.
        if (c.warned)
            EXPECT_NE(result.out.find(std::string("kestran-admin: warning: ") + c.warned), std::string::npos)
                << c.csv << " -> " << result.out;
        else
            EXPECT_EQ(result.out.find("warning"), std::string::npos) << c.csv << " -> " << result.out;
    }
    // The import itself warns alike, and adds the rows.
    const Outcome result = import("Name,Mobile_no\nAnn,1.23456789012346E+17\n");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("warning: line 2: Mobile_no"), std::string::npos) << result.out;
    // The warned value is stored exactly as the file gave it: the warning does not change the
    // data.
    EXPECT_EQ(records.rows("SELECT Mobile_no FROM student WHERE Name = 'Ann'"), (Rows{{"1.23456789012346E+17"}}));
}

TEST_F(Import, AFileSeparatedBySemicolonsOrTabsIsNamedAsSuchAndReadWhenTheUserSaysSo)
{
    // The students before any case; a refused import must leave them as they were.
    const Rows before = records.rows(allStudents);
    const struct {
        std::string csv;
        QStringList options;
        const char* said;
        const char* delimiter;
    } cases[] = {
        {"Name;Course\nAnn;Art\n", {}, "this file is separated by semicolons; use --delimiter ';'", ";"},
        {"\"Name\";\"Course\"\n\"Ann\";\"Art\"\n",
         {},
         "this file is separated by semicolons; use --delimiter ';'",
         ";"},
        {"Name\tCourse\nAnn\tArt\n", {}, "this file is separated by tabs; use --delimiter tab", "tab"},
        {"Name,Course\nAnn,Art\n", {"--delimiter", ";"}, "this file is separated by commas; use --delimiter ','", ","},
    };
    // Each case runs twice: first as given, where the file's separator differs from the one in
    // use, so the tool refuses with exit 1 and names the right one; then with that --delimiter,
    // where the single row must go in.
    for (const auto& c : cases) {
        Outcome result = import(c.csv, c.options);
        EXPECT_EQ(result.exitCode, 1) << c.csv;
        EXPECT_NE(result.out.find(c.said), std::string::npos) << c.csv << " -> " << result.out;
        EXPECT_EQ(records.rows(allStudents), before);

        // The delimiter is passed as the message spells it: the word tab, not a tab character.
        result = import(c.csv, {"--delimiter", c.delimiter});
        EXPECT_EQ(result.exitCode, 0) << c.csv << " -> " << result.out;
        // The rows the import added are the only ones with an ID above 12; getting Ann and Art in
        // separate fields also shows the header was split into two names.
        EXPECT_EQ(records.rows("SELECT Name, Course FROM student WHERE ID > 12"), (Rows{{"Ann", "Art"}})) << c.csv;
        // Removes the added row so the next case's check finds exactly one.
        records.exec("DELETE FROM student WHERE ID > 12");
    }
    // A pipe is not accepted as a delimiter: exit 2, the code the misuse tests expect for a bad
    // command line.
    EXPECT_EQ(run({"import", "students", path("in.csv"), "--delimiter", "|"}).exitCode, 2);

    // Calc without import settings reads the byte order mark as Windows-1252 text and keeps it.
    const Outcome result = import("\xC3\xAF\xC2\xBB\xC2\xBFName,Course\nAnn,Art\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(
        result.out.find("line 1: the file starts with \"\xC3\xAF\xC2\xBB\xC2\xBF\", the mark of a UTF-8 file that "
                        "a spreadsheet read as Windows-1252 text"),
        std::string::npos)
        << result.out;
}

TEST_F(Import, RowsLikeSomeoneOnTheRecordsOrAnEarlierRowAreRefusedUnlessAllowed)
{
    // Adds student 20, whose Mobile_no two cases match, student 21 with the number 0, and teacher
    // 6, whose Contact_no a case matches.
    records.exec("INSERT INTO student (ID, Name, Father_name, Mobile_no) VALUES (20, 'Kiran Rao', 'Mohan', "
                 "'98450 12345'), (21, 'Stand In', 'X', '0'); INSERT INTO Teacher (ID, Name, Contact_no) VALUES "
                 "(6, 'Uma', '98450 77777')");
    // Each case: the kind to import, the file, and text that must follow "kestran-admin: ", or
    // null when the rows are not duplicates and must go in.
    const struct {
        const char* kind;
        std::string csv;
        const char* said; // nothing: not a duplicate
    } cases[] = {
        {"students", "Name,Father_name\n asha ,RAVI\n", "line 2: like the student with ID 7 (Asha, Ravi, 111)"},
        {"students", "Name,Father_name\nAs ha,Ra vi\n", "line 2: like the student with ID 7"},
        {"students", "Name,Mobile_no\nNew One,98450-12345\n",
         "line 2: like the student with ID 20 (Kiran Rao, Mohan, 98450 12345)"},
        {"students", "Name,Father_name\nNew One,Dad\nOther,Mum\nnew one,DAD\n", "line 4: like line 2 of the file"},
        {"students", "Name,Mobile_no\nNew One,98450 99999\nOther,9845099999\n", "line 3: like line 2 of the file"},
        {"teachers", "Name,Contact_no\nTARA,\n", "line 2: like the teacher with ID 5 (Tara, 333)"},
        {"teachers", "Name,Contact_no\nNew,9845077777\n", "line 2: like the teacher with ID 6 (Uma, 98450 77777)"},
        // Not the same person: another father, a stand-in number, nothing to compare.
        {"students", "Name,Father_name\nAsha,Mohan\n", nullptr},
        {"students", "Name,Mobile_no\nNew One,0\nOther,0\nThird,9999999999\nFourth,9999999999\n", nullptr},
        {"students", "Name,Course\n,Art\n,Law\n", nullptr},
        {"students", "Name,Father_name\nAsha,\n", nullptr},
    };
    for (const auto& c : cases) {
        // The kinds on the command line are plural while the tables are student and Teacher, with
        // differing case.
        const char* const table = std::string(c.kind) == "students" ? "student" : "Teacher";
        const std::string count = std::string("SELECT count(*) FROM ") + table;
        const Rows before = records.rows(count);
        Outcome result = import(c.csv, {}, c.kind);
        // A case that is not a duplicate must import at once; its rows are then deleted so the
        // next case starts from the same table.
        if (!c.said) {
            EXPECT_EQ(result.exitCode, 0) << c.csv << " -> " << result.out;
            records.exec(std::string("DELETE FROM ") + table + " WHERE ID > 21");
            continue;
        }
        // A duplicate refuses the whole file with exit 1, says nothing was added, and leaves the
        // count as it was.
        EXPECT_EQ(result.exitCode, 1) << c.csv;
        EXPECT_NE(result.out.find(std::string("kestran-admin: ") + c.said), std::string::npos)
            << c.csv << " -> " << result.out;
        EXPECT_NE(result.out.find("Nothing was added"), std::string::npos) << result.out;
        EXPECT_EQ(records.rows(count), before) << c.csv;

        // The same file with --allow-duplicates is taken, so the count must change.
        result = import(c.csv, {"--allow-duplicates"}, c.kind);
        EXPECT_EQ(result.exitCode, 0) << c.csv << " -> " << result.out;
        EXPECT_NE(records.rows(count), before) << c.csv;
        records.exec(std::string("DELETE FROM ") + table + " WHERE ID > 21");
    }

    // The same file twice: the second time every row is named, and nothing is doubled.
    std::string csv = "Name,Father_name,Mobile_no\n";
    // Thirty rows with distinct names and numbers: 98450 followed by 10001 to 10030.
    for (int i = 1; i <= 30; ++i)
        csv += "Student " + std::to_string(i) + ",Father,98450" + std::to_string(10000 + i) + "\n";
    // The second import below only means something if the first added all 30.
    ASSERT_EQ(import(csv).exitCode, 0);
    const Rows once = records.rows(allStudents);
    const Outcome result = import(csv);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("line 21: like the student with ID"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("... and 10 more likely duplicates"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("30 rows look like a student on the records already"), std::string::npos) << result.out;
    // The second import is refused whole, so each of the 30 rows is held once.
    EXPECT_EQ(records.rows(allStudents), once);
}

} // namespace
