// The student list handed on: its rows as shown (sorted and found) exported to a CSV file that a
// spreadsheet reads as the companion tool's export is read, printed, or exported to a PDF file,
// a table with its headings on every page.
#include "StudentListScreen.h"

#include "Faults.h"

#include "gui/Dialogs.h"
#include "store/Csv.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

using test::NameColumn;
using test::Rows;

class HandingOn : public test::StudentListScreen {
protected:
    // Each export asks the save dialog through this answer. It records "title: suggested" in asked
    // and returns saveAs as it is when the dialog opens, so a test can change saveAs between menu
    // calls. An empty saveAs stands for a cancelled dialog.
    HandingOn()
    {
        gui::setSaveFileAnswer([this](const QString& title, const QString& suggested) {
            asked << title + ": " + suggested;
            return saveAs;
        });
    }
    // Both answers are cleared here because they capture this fixture, or a test's locals. A later
    // test must not call into them once those are gone.
    ~HandingOn() override
    {
        gui::setSaveFileAnswer({});
        gui::setPrinterAnswer({});
    }

    QString path(const QString& name) const { return folder.filePath(name); }
    // The click lands in the middle of the column's heading section, in viewport coordinates. The
    // tests click twice and expect names in descending order, e.g. 山田太郎 before D'Souza.
    static void clickHeading(Form7* form, int column)
    {
        QHeaderView* headings = grid(form)->horizontalHeader();
        QTest::mouseClick(headings->viewport(), Qt::LeftButton, {},
                          QPoint(headings->sectionViewportPosition(column) + headings->sectionSize(column) / 2,
                                 headings->height() / 2));
    }
    // The typed text filters the grid. In the CSV test, "z" keeps both Zoë's row and D'Souza's
    // row, so the find ignores case.
    static void find(Form7* form, const QString& text)
    {
        test::control<QAction>(form, "Find")->trigger();
        QTest::keyClicks(test::control<QLineEdit>(form, "FindText"), text);
    }
    static void menu(Form7* form, const char* action) { test::control<QAction>(form, action)->trigger(); }
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files); }
    // All rows go in one INSERT. For example, a count of 2 builds "('Student 1'), ('Student 2')",
    // and the database numbers the IDs.
    void addStudents(int count)
    {
        std::string students;
        for (int i = 1; i <= count; ++i)
            students += std::string(students.empty() ? "" : ", ") + "('Student " + std::to_string(i) + "')";
        records.exec("INSERT INTO student (Name) VALUES " + students);
    }

    // The folder is removed with the fixture. files() lists only its regular files, so any file
    // left beside the export makes a test fail.
    QTemporaryDir folder;
    // What the save dialog answers; empty: the user cancelled it.
    QString saveAs;
    QStringList asked;
};

// A timeout after 60 seconds, or a nonzero exit, adds a non-fatal failure with the program's
// stderr. Stdout is still returned, so the caller goes on with whatever was printed.
std::string run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

// pdfinfo prints one "Pages: N" line. MultilineOption lets ^ and $ match at each line. A missing
// line yields 0, which then fails the ASSERT_GE on page counts.
int pageCount(const QString& pdf)
{
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(QString::fromStdString(run("pdfinfo", {pdf})));
    return pages.hasMatch() ? pages.captured(1).toInt() : 0;
}

// Giving the same page to -f and -l extracts that page alone. -layout keeps the columns on their
// lines, and "-" sends the text to stdout.
QString pageText(const QString& pdf, int page)
{
    const QString number = QString::number(page);
    return QString::fromStdString(run("pdftotext", {"-layout", "-f", number, "-l", number, pdf, "-"}));
}

TEST_F(HandingOn, TheCsvExportHoldsTheRowsAsShownAndASpreadsheetCannotRunThem)
{
    // Each row tests one CSV case: commas, quotes and CR LF inside fields; empty and NULL;
    // non-Latin text; and fields starting with =, +, -, @, a tab or an apostrophe. The expected
    // values show that those leading characters gain an apostrophe, and that NULL comes out as "".
    records.exec("INSERT INTO student VALUES "
                 "(1, 'D''Souza, Jr.', '\"quoted\"', 'line one' || char(13, 10) || 'line two', '', NULL, '+44 20', "
                 "'=HYPERLINK(\"x\")', '''Tis', '-'), "
                 "(2, '山田太郎', 'Zoë', 'שלום', '😀', '@home', '  spaced  ', char(9) || 'tab', ',', 2.5), "
                 "(3, 'Ann', 'Raj', 'Mira', 'Female', '9876500003', 'ann@example.org', 'BBA', '3', 'MG Road')");
    Form7* form = open();
    clickHeading(form, NameColumn);
    clickHeading(form, NameColumn);
    find(form, "z");
    // Row 3 holds no "z" in any field, so two rows remain.
    ASSERT_EQ(model(form)->rowCount(), 2);

    saveAs = path("list.csv");
    menu(form, "ExportCsv");
    // The suggested name stays students.csv whatever saveAs holds.
    EXPECT_EQ(asked, (QStringList{"Export to CSV: students.csv"}));
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    EXPECT_EQ(files(), (QStringList{"list.csv"})) << "nothing left beside it";
    const std::string text = test::fileBytes(saveAs.toStdString());
    // The file must start with three bytes and then the quoted headings. The substr(3) below skips
    // those bytes, so the parser starts at "ID".
    ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF\"ID\",\"Name\",")) << text.substr(0, 40);
    const std::vector<store::CsvRecord> read = store::parseCsv(std::string_view(text).substr(3));
    std::vector<std::vector<std::string>> values;
    values.reserve(read.size());
    for (const store::CsvRecord& record : read)
        values.push_back(record.fields);
    // The data rows follow the grid's order after the sort (2 before 1), not their IDs. 2.5 stays
    // "2.5", and embedded CR LF survives as one field.
    EXPECT_EQ(values,
              (std::vector<std::vector<std::string>>{
                  {"ID", "Name", "Father_name", "Mother_name", "Gender", "Mobile_no", "Email_id", "Course", "Duration",
                   "Address"},
                  {"2", "山田太郎", "Zoë", "שלום", "😀", "'@home", "  spaced  ", "'\ttab", ",", "2.5"},
                  {"1", "D'Souza, Jr.", "\"quoted\"", "line one\r\nline two", "", "", "'+44 20", "'=HYPERLINK(\"x\")",
                   "''Tis", "'-"},
              }));
}

TEST_F(HandingOn, TheListPrintsAsATableWithItsHeadingsOnEveryPage)
{
    std::string students;
    // Numbers are zero-padded to three digits, so the \d{3} pattern below finds each name. Course
    // is Law when i is a multiple of 5, otherwise Art. That gives 150 − 30 = 120 rows matching
    // "art"; no name or address contains it.
    for (int i = 1; i <= 150; ++i)
        students += QStringLiteral("%1('Student %2', '%3', 'Flat %4, MG Road, Bengaluru')")
                        .arg(students.empty() ? "" : ", ")
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(i % 5 ? "Art" : "Law")
                        .arg(i)
                        .toStdString();
    records.exec("INSERT INTO student (Name, Course, Address) VALUES " + students);
    Form7* form = open();
    clickHeading(form, NameColumn);
    clickHeading(form, NameColumn);
    find(form, "art");
    ASSERT_EQ(model(form)->rowCount(), 120);

    saveAs = path("list.pdf");
    menu(form, "ExportPdf");
    EXPECT_EQ(asked, (QStringList{"Export to PDF: students.pdf"}));
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    EXPECT_EQ(files(), (QStringList{"list.pdf"}));

    // Every page has the headings and a page's worth of rows, in the order shown.
    const int pages = pageCount(saveAs);
    ASSERT_GE(pages, 2);
    QStringList printed;
    QList<int> perPage;
    const QRegularExpression name(QStringLiteral("Student (\\d{3})"));
    for (int page = 1; page <= pages; ++page) {
        const QString text = pageText(saveAs, page);
        for (const char* heading :
             {"ID", "Name", "Father's", "Mother's", "Gender", "Mobile", "E-mail", "Course", "Duration", "Address"})
            EXPECT_TRUE(text.contains(heading)) << "page " << page << " lacks the heading " << heading;
        // Each page also carries its own footer, e.g. "Page 2 of 3".
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages)));
        perPage << 0;
        for (const QRegularExpressionMatch& match : name.globalMatch(text)) {
            printed << match.captured(1);
            ++perPage.back();
        }
    }
    QStringList shown;
    for (int row = 0; row < model(form)->rowCount(); ++row)
        shown << cell(form, row, NameColumn).mid(8);
    EXPECT_EQ(printed, shown);
    const int full = perPage.first();
    // This is ceiling division: with 40 rows on the first page, (120 + 39) / 40 gives 3 pages.
    EXPECT_EQ(pages, (120 + full - 1) / full) << "as many pages as the rows need";
    for (int page = 0; page + 1 < pages; ++page)
        EXPECT_EQ(perPage[page], full) << "page " << page + 1 << " is not full";

    // Print… goes through the print dialog to the printer it gives: here, a PDF file.
    const QString printedFile = path("printer.pdf");
    bool landscape = false;
    // The check reads the orientation the program set on the printer before the dialog. The answer
    // then redirects output to a PDF file, so the printed pages can be compared with the export.
    gui::setPrinterAnswer([&](QPrinter& printer) {
        landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printedFile);
        return true;
    });
    menu(form, "Print");
    EXPECT_TRUE(landscape) << "the dialog offers the list across the page";
    EXPECT_EQ(pageCount(printedFile), pages);
    // Equal text on the last page shows that printing and PDF export lay the list out the same
    // way.
    EXPECT_EQ(pageText(printedFile, pages), pageText(saveAs, pages));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(HandingOn, ACancelledOrRefusedExportLeavesNothingBehind)
{
    // The timer below expects a dialog named Progress to exist while the export runs over these
    // 600 rows.
    addStudents(600);
    Form7* form = open();
    const std::string before = test::fileBytes(records.file());

    // The user cancels the save dialog, or the long work part way.
    saveAs.clear();
    menu(form, "ExportCsv");
    // A printer answer of false stands for the user cancelling the print dialog.
    gui::setPrinterAnswer([](QPrinter&) { return false; });
    menu(form, "Print");
    for (const char* action : {"ExportCsv", "ExportPdf"}) {
        saveAs = path(QString(action) + ".out");
        // A zero timer fires once events are processed during the export, so the cancel arrives
        // part way through. The form serves as context, so the call is dropped if the form is
        // gone.
        QTimer::singleShot(0, form, [form] { form->findChild<QProgressDialog*>("Progress")->cancel(); });
        menu(form, action);
    }
    EXPECT_EQ(files(), QStringList()) << "no file, whole or partial";
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());

    // Over the records file itself, or into a folder that is not there.
    saveAs = QString::fromStdString(records.file().string());
    menu(form, "ExportCsv");
    saveAs = path("gone/list.csv");
    menu(form, "ExportCsv");
    menu(form, "ExportPdf");
    // The expected boxes are one warning for the records file, then one error each for the CSV and
    // PDF attempts into the missing folder.
    ASSERT_EQ(boxes.boxes().size(), 3u);
    EXPECT_EQ(boxes.boxes()[0],
              test::box("The list cannot be saved over the records file " +
                            QString::fromStdString(records.file().string()) + ". Choose another name.",
                        gui::BoxKind::Warning, "Export"));
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(boxes.boxes()[i].kind, gui::BoxKind::Error);
        EXPECT_EQ(boxes.boxes()[i].title, "Export");
        EXPECT_TRUE(boxes.boxes()[i].prompt.startsWith("The list could not be exported to " + saveAs + "."))
            << boxes.boxes()[i].prompt.toStdString();
    }
    EXPECT_EQ(test::fileBytes(records.file()), before);
    EXPECT_EQ(records.rows("SELECT count(*) FROM student"), (Rows{{"600"}}));
    EXPECT_EQ(files(), QStringList());
}

// A disk that fills while the file is written: no file may grow beyond a few kilobytes.
class DiskFillsAt {
public:
    // Only the soft limit is lowered; the hard limit is kept, so the destructor can raise it
    // again. Return values are not checked.
    explicit DiskFillsAt(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before_);
        rlimit small = before_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
        // A write past the limit fails with EFBIG instead of ending the test.
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    // The old limit is restored before the old handler, so nothing written afterwards meets the
    // small limit.
    ~DiskFillsAt()
    {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_);
    }
    // Copying is deleted so that the limit and handler are restored exactly once.
    DiskFillsAt(const DiskFillsAt&) = delete;
    DiskFillsAt& operator=(const DiskFillsAt&) = delete;

private:
    rlimit before_{};
    void (*signal_)(int) = nullptr;
};

TEST_F(HandingOn, AnExportNeverWritesThroughALinkNorCallsAFileCutShortFinished)
{
    addStudents(600);
    Form7* form = open();
    namespace fs = std::filesystem;

    for (const char* action : {"ExportCsv", "ExportPdf"}) {
        SCOPED_TRACE(action);
        const fs::path victim = path(QString(action) + ".victim").toStdString();
        std::ofstream(victim) << "someone else's file";
        saveAs = path(QString(action) + ".out");
        // Planted where the export writes before the file is whole.
        fs::create_symlink(victim, saveAs.toStdString() + ".partial");
        menu(form, action);
        EXPECT_TRUE(test::fileBytes(victim) == "someone else's file") << "the link was followed";
        EXPECT_FALSE(fs::is_symlink(saveAs.toStdString()));
        // More than 4096 bytes shows the 600 rows were actually exported, despite the link.
        EXPECT_GT(fs::file_size(saveAs.toStdString()), 4096u) << "the export itself was made";
        EXPECT_FALSE(fs::exists(saveAs.toStdString() + ".partial"));
    }
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());

    for (const char* action : {"ExportCsv", "ExportPdf"}) {
        SCOPED_TRACE(action);
        saveAs = path(QString(action) + ".older");
        std::ofstream(saveAs.toStdString()) << "the list of last week";
        {
            // 2048 bytes is below the export's size (over 4096 above), so writing fails part way.
            const DiskFillsAt full(2048);
            menu(form, action);
        }
        EXPECT_TRUE(test::fileBytes(saveAs.toStdString()) == "the list of last week")
            << "a file cut short took the older one's place";
        EXPECT_FALSE(fs::exists(saveAs.toStdString() + ".partial"));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].kind, gui::BoxKind::Error);
        EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith("The list could not be exported to " + saveAs + "."))
            << boxes.boxes()[0].prompt.toStdString();
        // Clearing the boxes lets the next action's count start again from one.
        boxes.clear();
    }
}

// A printer that cannot be started (one gone since the dialog named it) is told. Printed to a file,
// the list is written as an export is: whole or not at all, and a file that cannot be written
// is told, never reported as printed.
TEST_F(HandingOn, APrintThatFailsIsToldAndLeavesNoFileCutShort)
{
    addStudents(600);
    Form7* form = open();
    const std::string before = test::fileBytes(records.file());
    QString into;
    // While into is empty, the answer names a printer that does not exist. Otherwise it prints to
    // a PDF file at into.
    gui::setPrinterAnswer([&](QPrinter& printer) {
        if (into.isEmpty()) {
            printer.setPrinterName("a printer that is not there");
        } else {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(into);
        }
        return true;
    });
    menu(form, "Print");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(
        boxes.boxes()[0],
        test::box("The list could not be printed: the printer could not be started.", gui::BoxKind::Error, "Print"));
    boxes.clear();

    // ASSERT_EQ inside a lambda returns only from the lambda, so the test continues after a failed
    // count.
    const auto expectNotPrinted = [&] {
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].kind, gui::BoxKind::Error);
        EXPECT_EQ(boxes.boxes()[0].title, "Print");
        EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith("The list could not be printed to " + into +
                                                       ". Check that the folder exists"))
            << boxes.boxes()[0].prompt.toStdString();
        boxes.clear();
    };
    into = path("gone/printer.pdf");
    menu(form, "Print");
    expectNotPrinted();

    into = path("printer.pdf");
    std::ofstream(into.toStdString()) << "the list of last week";
    {
        const DiskFillsAt full(2048);
        menu(form, "Print");
    }
    expectNotPrinted();
    EXPECT_TRUE(test::fileBytes(into.toStdString()) == "the list of last week") << "a file cut short took its place";
    // The missing "gone" folder was never created, and no partial file remains beside printer.pdf.
    EXPECT_EQ(files(), QStringList{"printer.pdf"}) << "nothing partial left behind";

    // Printing over the records file is expected to give a warning and leave its bytes unchanged.
    into = QString::fromStdString(records.file().string());
    menu(form, "Print");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].kind, gui::BoxKind::Warning);
    EXPECT_EQ(test::fileBytes(records.file()), before);
}

} // namespace
