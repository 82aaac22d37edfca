// The students and teachers as a printed list in a PDF file, made by the administrator's tool as
// the screens make it: on a machine without a display, whatever platform the environment names.
#include "AdminFixture.h"
#include "Paper.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

#include <string>

namespace {

using test::Admin;
using test::Outcome;

const QStringList studentHeadings{"ID",     "Name",   "Father's name", "Mother's name", "Gender", "Mobile number",
                                  "E-mail", "Course", "Duration",      "Address"};
const QStringList teacherHeadings{"ID", "Name", "Gender", "Mobile number", "E-mail", "Field", "Experience", "Address"};

class Paper : public Admin {
protected:
    // The tool as a desk without a display runs it: no DISPLAY, and a platform named that would
    // need one.
    Outcome exportPdf(const QString& kind, const QString& pdf) const
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        tool.setProcessEnvironment(environment);
        tool.start(KESTRAN_ADMIN, {"export", kind, pdf, "--records", QString::fromStdString(records.file().string())});
        EXPECT_TRUE(tool.waitForFinished(60000));
        return {tool.exitCode(), (tool.readAllStandardOutput() + tool.readAllStandardError()).toStdString()};
    }

    void addStudents(int from, int to) const
    {
        std::string rows;
        for (int i = from; i <= to; ++i)
            rows += (rows.empty() ? "" : ", ") +
                QStringLiteral("(%1, 'Student %1', 'Ravi', 'Meena', 'Female', '07700900%1', 'a@x', 'Art', '3', 'Pune')")
                    .arg(i)
                    .toStdString();
        records.exec("INSERT INTO student VALUES " + rows);
    }
};

// The IDs printed on a page.
QStringList studentsOn(const QString& page)
{
    QStringList ids;
    for (const QRegularExpressionMatch& match : QRegularExpression(QStringLiteral("Student (\\d+)")).globalMatch(page))
        ids << match.captured(1);
    return ids;
}

TEST_F(Paper, TheListOnPaperHasItsTitleDatePagesOfAllAndHeadingsInWords)
{
    // As many students as fill two pages and start a third.
    records.exec("DELETE FROM student");
    addStudents(1, 200);
    const QString probe = path("probe.pdf");
    ASSERT_EQ(exportPdf("students", probe).exitCode, 0);
    const qsizetype perPage = studentsOn(test::pdfPage(probe, 1)).size();
    ASSERT_GT(perPage, 5);
    records.exec("DELETE FROM student WHERE ID > " + std::to_string(2 * perPage + 1));

    const QString pdf = path("students.pdf");
    const Outcome made = exportPdf("students", pdf);
    ASSERT_EQ(made.exitCode, 0) << made.out;
    EXPECT_EQ(made.out, std::to_string(2 * perPage + 1) + " rows written to " + pdf.toStdString() + "\n");
    ASSERT_EQ(test::pdfPages(pdf), 3);
    test::expectListPages(pdf, "Students", studentHeadings);
    QStringList printed;
    for (int page = 1; page <= 3; ++page) {
        const QString text = test::pdfPage(pdf, page);
        printed += studentsOn(text);
        for (const char* field : {"Father_name", "Mobile_no", "Email_id"})
            EXPECT_FALSE(text.contains(field)) << "page " << page << " heads a column " << field;
    }
    ASSERT_EQ(printed.size(), 2 * perPage + 1) << "each student once, in the order of their IDs";
    for (qsizetype i = 0; i < printed.size(); ++i)
        EXPECT_EQ(printed[i], QString::number(i + 1));
    EXPECT_TRUE(test::pdfPage(pdf, 1).contains("07700900")) << "a phone number as it is held";

    const QString teachers = path("teachers.pdf");
    ASSERT_EQ(exportPdf("teachers", teachers).exitCode, 0);
    EXPECT_EQ(test::pdfPages(teachers), 1);
    test::expectListPages(teachers, "Teachers", teacherHeadings);
    EXPECT_TRUE(test::pdfPage(teachers, 1).contains("Tara"));
}

// Every column holds long words, so that the page cannot give each its longest: the e-mail
// address wraps at its punctuation, and no word is broken inside.
TEST_F(Paper, AWordIsNeverBrokenInsideACell)
{
    const std::string longWords = "'Llanfairpwllgwyngyllgogerychwyrndrobwll Featherstonehaugh Cholmondeleyville'";
    records.exec("DELETE FROM Teacher; INSERT INTO Teacher VALUES (1, " + longWords + ", " + longWords + ", " +
                 longWords + ", 'zoë.hargreaves-smith_office@school-of-music.example', " + longWords + ", " +
                 longWords + ", 'Flat 9, Oxfordshire-upon-Thames Marlborough-Wellingtonborough Road')");
    const QString pdf = path("teachers.pdf");
    const Outcome made = exportPdf("teachers", pdf);
    ASSERT_EQ(made.exitCode, 0) << made.out;
    const QString text = test::pdfPage(pdf, 1);
    for (const char* whole : {"Llanfairpwllgwyngyllgogerychwyrndrobwll", "Featherstonehaugh", "Cholmondeleyville",
                              "zoë.", "hargreaves-", "smith_", "office@", "school-", "of-", "music.", "example",
                              "Oxfordshire-", "upon-", "Thames", "Marlborough-", "Wellingtonborough"})
        EXPECT_TRUE(text.contains(whole)) << whole << " is broken:\n" << text.toStdString();
    EXPECT_FALSE(text.contains("zoë.hargreaves-smith_office@school-of-music.example"))
        << "the address does not need to wrap: the fixture does not show the fault";
}

} // namespace
