// The list of all teachers (Form12), reached from the main menu: the teacher table in the grid the
// student list has, its edits written when the row is left and never over a change made
// meanwhile, sorted, found, exported and printed, and a question before a typed change is left.
#include "Boxes.h"
#include "Faults.h"
#include "Paper.h"
#include "ScreenTest.h"

#include "gui/Dialogs.h"
#include "store/Csv.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

using test::Rows;

// The teacher table's columns in order, which the grid's headings must match exactly.
const QStringList teacherFields{"ID", "Name", "Gender", "Contact_no", "Email_id", "Field", "Experience", "Address"};
constexpr int NameColumn = 1;

class TeacherList : public test::ScreenTest {
protected:
    // The rows take IDs 1, 2 and 3 in insert order, as the update of ID 2 (Bilal Khan) below
    // relies on. The save-file hook logs each question as "title: suggested" in asked and answers
    // with saveAs, so a test sets saveAs before each export.
    TeacherList()
    {
        records.exec("INSERT INTO Teacher (Name, Gender, Contact_no, Email_id, Field, Experience, Address) VALUES "
                     "('Tara Nair', 'Female', '07700900123', 'tara@school.example', 'Maths', '4', 'Goa'), "
                     "('Bilal Khan', 'Male', '07700900456', 'bilal@school.example', 'Physics', '9', 'Agra'), "
                     "('Asha Rao', 'Female', '07700900789', 'asha@school.example', 'Art', '2', 'Pune')");
        gui::setSaveFileAnswer([this](const QString& title, const QString& suggested) {
            asked << title + ": " + suggested;
            return saveAs;
        });
    }
    // The hook captures this fixture, so it is cleared before the fixture goes.
    ~TeacherList() override { gui::setSaveFileAnswer({}); }

    gui::Screen* open() { return gui::show(gui::ScreenId::Form12); }
    static QTableView* grid(gui::Screen* form) { return test::control<QTableView>(form, "DataGrid1"); }
    static QAbstractItemModel* model(gui::Screen* form) { return grid(form)->model(); }
    // Reads the cell through the model's display role, as the grid shows it.
    static QString cell(gui::Screen* form, int row, int column)
    {
        return model(form)->index(row, column).data().toString();
    }
    static QStringList column(gui::Screen* form, int column)
    {
        QStringList all;
        for (int row = 0; row < model(form)->rowCount(); ++row)
            all << cell(form, row, column);
        return all;
    }
    // Starts the grid's editor on the cell, selects its text and types the new text as keystrokes,
    // so the typing replaces the old value. The editor must be a QLineEdit installed as the cell's
    // index widget; if it is not, the assertion ends this helper and fails the test.
    static void type(gui::Screen* form, int row, int column, const QString& text)
    {
        QTableView* view = grid(form);
        const QModelIndex index = view->model()->index(row, column);
        view->setCurrentIndex(index);
        view->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
    static void menu(gui::Screen* form, const char* action) { test::control<QAction>(form, action)->trigger(); }

    // folder holds the exported files, saveAs is the next answer to the save question, and asked
    // collects the questions in the order they came.
    QTemporaryDir folder;
    QString saveAs;
    QStringList asked;
};

// Command9 on the menu opens the list. Cancel later returns to the menu, and the menu's log-out
// (Command8) must unload a list that is still loaded.
TEST_F(TeacherList, TheMenuOpensItWithEveryTeacherAndLogOutClosesIt)
{
    test::click(gui::show(gui::ScreenId::Form4), "Command9");
    gui::Screen* form = gui::loadedScreen(gui::ScreenId::Form12);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Form12");
    EXPECT_EQ(test::control<QLabel>(form, "Label1")->text().trimmed(), "All Teacher's Record");
    QStringList headings;
    for (int c = 0; c < model(form)->columnCount(); ++c)
        headings << model(form)->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, teacherFields) << "the grid keeps the fields' own names";
    EXPECT_EQ(column(form, NameColumn), (QStringList{"Tara Nair", "Bilal Khan", "Asha Rao"}));
    EXPECT_EQ(cell(form, 0, 3), "07700900123");
    EXPECT_TRUE(boxes.boxes().empty());

    // Cancel goes back to the menu; the menu's log-out closes a list left open.
    test::click(form, "Command1");
    test::settle();
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form12), nullptr);
    ASSERT_NE(gui::loadedScreen(gui::ScreenId::Form4), nullptr);
    test::click(gui::loadedScreen(gui::ScreenId::Form4), "Command9");
    ASSERT_NE(gui::loadedScreen(gui::ScreenId::Form12), nullptr);
    gui::show(gui::ScreenId::Form4);
    test::click(gui::loadedScreen(gui::ScreenId::Form4), "Command8");
    test::settle();
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form12), nullptr) << "log-out left the teacher list up";
    EXPECT_TRUE(boxes.boxes().empty());
}

// Moving to another row writes the edit of Field in row 0. The second edit types "Mine" over
// Bilal's name while another writer sets it to "Theirs". Leaving that row then shows both values,
// keeps "Theirs" in the file and shows "Theirs" in the grid.
TEST_F(TeacherList, AnEditIsWrittenWhenTheRowIsLeftAndNeverOverAChangeMadeMeanwhile)
{
    gui::Screen* form = open();
    type(form, 0, 5, "Statistics");
    grid(form)->setCurrentIndex(model(form)->index(1, 5));
    EXPECT_EQ(records.rows("SELECT Field FROM Teacher ORDER BY ID"), (Rows{{"Statistics"}, {"Physics"}, {"Art"}}));
    EXPECT_TRUE(boxes.boxes().empty());

    type(form, 1, NameColumn, "Mine");
    records.exec("UPDATE Teacher SET Name = 'Theirs' WHERE ID = 2");
    grid(form)->setCurrentIndex(model(form)->index(2, 5));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Record Not Saved");
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains("The file now holds:\nName: \"Theirs\"\n\nYou typed:\nName: \"Mine\""))
        << boxes.boxes()[0].prompt.toStdString();
    EXPECT_EQ(records.rows("SELECT Name FROM Teacher WHERE ID = 2"), (Rows{{"Theirs"}}));
    EXPECT_EQ(cell(form, 1, NameColumn), "Theirs");
}

// The answer hook picks the first choice of the question, and the test expects that choice to save
// the change. Row 2 is teacher 3, and column 6 is Experience.
TEST_F(TeacherList, LeavingWithATypedChangeAsksAndSaveWritesIt)
{
    gui::Screen* form = open();
    type(form, 2, 6, "12");
    boxes.answer = [](const test::Box& box) { return box.choices.front(); };
    test::click(form, "Command1");
    test::settle();
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes()[0].title, "Unsaved Changes");
    EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith("Your change to teacher 3 is not saved yet."))
        << boxes.boxes()[0].prompt.toStdString();
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form12), nullptr);
    EXPECT_EQ(records.rows("SELECT Experience FROM Teacher WHERE ID = 3"), (Rows{{"12"}}));
}

// Clicking the middle of the Name heading sorts the rows by name, ascending. Typing "female" into
// Find keeps the two women, since "Male" does not contain it. Both exports must then follow the
// rows as shown.
TEST_F(TeacherList, SortFindAndExportWorkOnTheRowsAsShown)
{
    gui::Screen* form = open();
    QHeaderView* headings = grid(form)->horizontalHeader();
    QTest::mouseClick(headings->viewport(), Qt::LeftButton, {},
                      QPoint(headings->sectionViewportPosition(NameColumn) + headings->sectionSize(NameColumn) / 2,
                             headings->height() / 2));
    EXPECT_EQ(column(form, NameColumn), (QStringList{"Asha Rao", "Bilal Khan", "Tara Nair"}));
    menu(form, "Find");
    QTest::keyClicks(test::control<QLineEdit>(form, "FindText"), "female");
    EXPECT_EQ(column(form, NameColumn), (QStringList{"Asha Rao", "Tara Nair"}));

    saveAs = folder.filePath("list.csv");
    menu(form, "ExportCsv");
    const std::string csv = test::fileBytes(saveAs.toStdString());
    // A UTF-8 byte order mark comes first, and it is stripped before parsing.
    ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
    const std::vector<store::CsvRecord> read = store::parseCsv(std::string_view(csv).substr(3));
    // One heading record plus the two rows found. The CSV heading keeps the field names
    // ("Contact_no"), whereas the PDF headings below use "Mobile number" and "E-mail".
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].fields[3], "Contact_no");
    EXPECT_EQ(read[1].fields[NameColumn], "Asha Rao");
    EXPECT_EQ(read[2].fields[3], "07700900123");

    saveAs = folder.filePath("list.pdf");
    menu(form, "ExportPdf");
    // Each export asks once and suggests its own file name.
    EXPECT_EQ(asked, (QStringList{"Export to CSV: teachers.csv", "Export to PDF: teachers.pdf"}));
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    ASSERT_EQ(test::pdfPages(saveAs), 1);
    test::expectListPages(saveAs, "Teachers",
                          {"ID", "Name", "Gender", "Mobile number", "E-mail", "Field", "Experience", "Address"});
    const QString page = test::pdfPage(saveAs, 1);
    EXPECT_LT(page.indexOf("Asha Rao"), page.indexOf("Tara Nair"));
    EXPECT_FALSE(page.contains("Bilal Khan")) << "the rows found, not every row";
}

} // namespace
