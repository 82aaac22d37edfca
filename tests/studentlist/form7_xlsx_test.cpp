// The student list handed on as a spreadsheet: its rows as shown, every field but the ID a text
// cell, in a file only the records' own accounts may read, or no file at all.
#include "StudentListScreen.h"

#include "Workbook.h"

#include "gui/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

namespace {

// For each test, the constructor sends the save-file question through gui::setSaveFileAnswer. The
// question's title and suggested name are recorded in `asked`, and the answer is whatever `saveAs`
// holds. The destructor passes an empty answer, so the lambda that captures this is never called
// after the fixture is gone.
class Spreadsheet : public test::StudentListScreen {
protected:
    Spreadsheet()
    {
        gui::setSaveFileAnswer([this](const QString& title, const QString& suggested) {
            asked << title + ": " + suggested;
            return saveAs;
        });
    }
    ~Spreadsheet() override { gui::setSaveFileAnswer({}); }

    // Lists everything in the temporary folder, hidden entries included, so a temporary or
    // half-written file left beside the export would show up here.
    QStringList entries() const
    {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir folder;
    // Empty until a test sets it; the save question returns exactly this path.
    QString saveAs;
    QStringList asked;
};

TEST_F(Spreadsheet, TheRowsAsShownGoToTextCellsInAFileWithTheRecordsMode)
{
    records.exec("INSERT INTO student VALUES "
                 "(1, 'Zoë', 'Raj', '', 'Female', '07700900123', '00123', '1/2', '3.50', '123456789012345678'), "
                 "(2, 'Ann', 'Omar', '', 'Female', '0044 20', 'a@x', 'BBA', '3', 'Pune'), "
                 "(3, 'Zara', 'Ali', '', 'Female', '98765', 'z@x', 'Law', '2', 'Agra')");
    ::chmod(records.file().c_str(), 0640);
    Form7* form = open();
    // Finding "z" keeps Zoë (ID 1) and Zara (ID 3) but not Ann, whose fields hold no z, so the
    // export must write two rows, not three.
    test::control<QAction>(form, "Find")->trigger();
    QTest::keyClicks(test::control<QLineEdit>(form, "FindText"), "z");
    ASSERT_EQ(model(form)->rowCount(), 2);

    saveAs = folder.filePath("list.xlsx");
    test::control<QAction>(form, "ExportXlsx")->trigger();
    // The suggested name is the one passed to the save question, not the path the test answers
    // with.
    EXPECT_EQ(asked, (QStringList{"Export to Excel: students.xlsx"}));
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    EXPECT_EQ(entries(), (QStringList{"list.xlsx"})) << "nothing left beside it";
    // Zero-initialised so that nothing is read from it unless stat succeeds.
    struct stat made {};
    ASSERT_EQ(::stat(saveAs.toUtf8().constData(), &made), 0);
    // Masking with 0777 keeps only the permission bits, which are compared with the 0640 set on
    // the records file before the screen opened.
    EXPECT_EQ(made.st_mode & 0777, 0640u) << "the records file's mode, never readable by other accounts";

    const test::Workbook book = test::readWorkbook(saveAs.toStdString());
    EXPECT_TRUE(book.headingFrozen);
    EXPECT_TRUE(book.cells.at("F1").bold);
    EXPECT_EQ(book.cells.at("F1").text, "Mobile_no");
    // In the spreadsheet format, a cell kind of "n" is a number and "inlineStr" is text stored in
    // the cell. Only the ID is a number. "00123" keeps its leading zeros and the 18-digit field
    // keeps every digit because both are text.
    const struct {
        const char* cell;
        const char* kind;
        const char* text;
    } cells[] = {
        {"A2", "n", "1"},
        {"B2", "inlineStr", "Zoë"},
        {"F2", "inlineStr", "07700900123"},
        {"G2", "inlineStr", "00123"},
        {"H2", "inlineStr", "1/2"},
        {"I2", "inlineStr", "3.50"},
        {"J2", "inlineStr", "123456789012345678"},
        {"A3", "n", "3"},
        {"B3", "inlineStr", "Zara"},
    };
    for (const auto& c : cells) {
        ASSERT_TRUE(book.cells.contains(c.cell)) << c.cell;
        EXPECT_EQ(book.cells.at(c.cell).kind, c.kind) << c.cell;
        EXPECT_EQ(book.cells.at(c.cell).text, c.text) << c.cell;
    }
    EXPECT_FALSE(book.cells.contains("A4")) << "only the rows shown";
}

// 600 rows give the export enough to do that its progress dialog is still open when cancelled.
TEST_F(Spreadsheet, ACancelledExportLeavesNothingBehind)
{
    std::string students;
    // Builds ('Student 1'), ('Student 2'), and so on, with the comma left out only before the
    // first.
    for (int i = 1; i <= 600; ++i)
        students += std::string(students.empty() ? "" : ", ") + "('Student " + std::to_string(i) + "')";
    records.exec("INSERT INTO student (Name) VALUES " + students);
    Form7* form = open();
    saveAs = folder.filePath("list.xlsx");
    // A zero-delay timer runs at the first event-loop pass, which comes only once trigger() is
    // inside the export. It finds the dialog by its object name "Progress" and cancels it.
    QTimer::singleShot(0, form, [form] { form->findChild<QProgressDialog*>("Progress")->cancel(); });
    test::control<QAction>(form, "ExportXlsx")->trigger();
    EXPECT_EQ(entries(), QStringList()) << "no file, whole or partial, and no workbook in the making";
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
}

} // namespace
