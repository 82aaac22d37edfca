// The student list as an office works with it all day: sorted by a click on a heading, narrowed
// with the find bar to the students holding a text, and edited all the while, each change
// written to its own student.
#include "StudentListScreen.h"

#include "Faults.h"

#include "gui/DataControl.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>

namespace {

using test::answers;
using test::NameColumn;
using test::Rows;

class DailyWork : public test::StudentListScreen {
protected:
    ~DailyWork() override { QLocale::setDefault(QLocale::system()); }

    static void clickHeading(Form7* form, int column)
    {
        QHeaderView* headings = grid(form)->horizontalHeader();
        QTest::mouseClick(headings->viewport(), Qt::LeftButton, {},
                          QPoint(headings->sectionViewportPosition(column) + headings->sectionSize(column) / 2,
                                 headings->height() / 2));
    }
    static QStringList column(Form7* form, int column)
    {
        QStringList texts;
        for (int row = 0; row < model(form)->rowCount(); ++row)
            texts << cell(form, row, column);
        return texts;
    }
    static QStringList marks(Form7* form)
    {
        QStringList all;
        for (int row = 0; row < model(form)->rowCount(); ++row)
            all << model(form)->headerData(row, Qt::Vertical).toString();
        return all;
    }
    static QLineEdit* findText(Form7* form) { return test::control<QLineEdit>(form, "FindText"); }
    static QWidget* findBar(Form7* form) { return test::control<QWidget>(form, "FindBar"); }
    static QString matches(Form7* form) { return test::control<QLabel>(form, "FindMatches")->text(); }
    // Ctrl+F as the user presses it: a shortcut of the window in front.
    static void pressCtrlF(Form7* form)
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    }
    static void find(Form7* form, const QString& text)
    {
        if (!findBar(form)->isVisible())
            pressCtrlF(form);
        QLineEdit* entry = findText(form);
        entry->selectAll();
        entry->del();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, entry, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
};

// One field's values in the file's order, and the order a first and a second click on its
// heading show them in.
struct SortCase {
    const char* field;
    std::vector<const char*> stored; // SQL literals
    QStringList ascending;
    QStringList descending;
};

TEST_F(DailyWork, AClickOnAHeadingSortsByItsFieldAndASecondClickReverses)
{
    const SortCase cases[] = {
        // Numbers within text by their value; letter case only breaks ties; empty and NULL last
        // either way.
        {"Address",
         {"'Flat 10'", "'Flat 9'", "NULL", "'flat 2'", "''", "'Flat 100'"},
         {"flat 2", "Flat 9", "Flat 10", "Flat 100", "", ""},
         {"Flat 100", "Flat 10", "Flat 9", "flat 2", "", ""}},
        // Accented letters beside their plain ones, not after "z".
        {"Name",
         {"'Zora'", "'Émile'", "'eva'", "'Zoë'", "'Eve'", "'Ana'"},
         {"Ana", "Émile", "eva", "Eve", "Zoë", "Zora"},
         {"Zora", "Zoë", "Eve", "eva", "Émile", "Ana"}},
        {"Mobile_no", {"'100'", "'20'", "'3'", "''"}, {"3", "20", "100", ""}, {"100", "20", "3", ""}},
        // Numbers the file holds as numbers by their value, before any text.
        {"Duration",
         {"3", "'10'", "2.5", "NULL", "'two'", "'9'"},
         {"2.5", "3", "9", "10", "two", ""},
         {"two", "10", "9", "3", "2.5", ""}},
        // IDs as numbers: as text, 10 would come before 2.
        {"ID", {"2", "10", "1", "33"}, {"1", "2", "10", "33"}, {"33", "10", "2", "1"}},
    };
    // A machine with no language set sorts as an English one does, not by code points.
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale::c()}) {
        QLocale::setDefault(locale);
        for (const SortCase& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " in " + locale.name().toStdString());
            records.exec("DELETE FROM student");
            for (const char* value : c.stored)
                records.exec(std::string("INSERT INTO student (") + c.field + ") VALUES (" + value + ")");
            Form7* form = open();
            const int field = static_cast<int>(test::studentFields.indexOf(c.field));
            QHeaderView* headings = grid(form)->horizontalHeader();
            EXPECT_EQ(headings->sortIndicatorSection(), -1) << "no sort indicator before a sort";

            clickHeading(form, field);
            EXPECT_EQ(column(form, field), c.ascending);
            EXPECT_EQ(headings->sortIndicatorSection(), field);
            EXPECT_EQ(headings->sortIndicatorOrder(), Qt::AscendingOrder);
            clickHeading(form, field);
            EXPECT_EQ(column(form, field), c.descending);
            EXPECT_EQ(headings->sortIndicatorOrder(), Qt::DescendingOrder);
            clickHeading(form, field);
            EXPECT_EQ(column(form, field), c.ascending);
            EXPECT_TRUE(boxes.boxes().empty());
            test::unloadAllScreens();
        }
    }
}

TEST_F(DailyWork, TheCurrentRowAndTheBarStayWithTheirStudentThroughSorts)
{
    admit({"Cid", "Ann", "Bob", "Dan"});
    Form7* form = open();
    clickBar(form, "MoveNext");
    clickBar(form, "MoveNext");
    QTest::keyClick(grid(form), Qt::Key_Right);
    ASSERT_EQ(cell(form, currentRow(form), NameColumn), "Bob");

    clickHeading(form, NameColumn);
    EXPECT_EQ(column(form, NameColumn), (QStringList{"Ann", "Bob", "Cid", "Dan"}));
    EXPECT_EQ(grid(form)->currentIndex(), model(form)->index(1, 1)) << "still on Bob, in the same column";
    EXPECT_EQ(marks(form), (QStringList{"", "▶", "", ""}));
    clickBar(form, "MoveNext");
    EXPECT_EQ(cell(form, currentRow(form), NameColumn), "Cid") << "the bar goes on in the order shown";

    clickHeading(form, NameColumn);
    EXPECT_EQ(column(form, NameColumn), (QStringList{"Dan", "Cid", "Bob", "Ann"}));
    EXPECT_EQ(currentRow(form), 1);
    EXPECT_EQ(marks(form), (QStringList{"", "▶", "", ""}));
    clickBar(form, "MoveLast");
    EXPECT_EQ(cell(form, currentRow(form), NameColumn), "Ann");
    EXPECT_EQ(model(form)->rowCount(), 4);
}

TEST_F(DailyWork, AChangeStillPendingIsWrittenBeforeTheRowsAreSorted)
{
    admit({"Ann", "Bob", "Cid"});
    Form7* form = open();
    typeInCell(form, 1, NameColumn, "Zed");
    clickHeading(form, NameColumn);
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Ann"}, {"Zed"}, {"Cid"}}));
    EXPECT_EQ(column(form, NameColumn), (QStringList{"Ann", "Cid", "Zed"}));
    EXPECT_EQ(currentRow(form), 2) << "the row stays current where its student went";
    EXPECT_EQ(grid(form)->indexWidget(grid(form)->currentIndex()), nullptr) << "the cell was closed";
    EXPECT_TRUE(boxes.boxes().empty());

    // A row the file refuses: the user is asked first, and what was typed keeps its mark through
    // the sort and the find; Discard, later, shows the row as it was.
    records.exec("CREATE TRIGGER no_digits BEFORE UPDATE OF Name ON student WHEN NEW.Name GLOB '*[0-9]*' "
                 "BEGIN SELECT RAISE(ABORT, 'a name has no digits'); END");
    const std::string before = test::fileBytes(records.file());
    typeInCell(form, 0, NameColumn, "Ann2");
    clickHeading(form, NameColumn);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    test::expectNotSavedBox(boxes.boxes()[0], "a name has no digits", false);
    EXPECT_EQ(column(form, NameColumn), (QStringList{"Zed", "Cid", "Ann2"}));
    EXPECT_EQ(marks(form), (QStringList{"", "", "!"}));
    EXPECT_EQ(currentRow(form), 2);
    find(form, "ann");
    EXPECT_EQ(column(form, NameColumn), (QStringList{"Ann2"}));
    EXPECT_EQ(marks(form), (QStringList{"!"}));
    QTest::keyClick(findText(form), Qt::Key_Escape);
    EXPECT_EQ(column(form, NameColumn), (QStringList{"Zed", "Cid", "Ann2"}));

    boxes.clear();
    boxes.answer = answers({gui::BoxChoice::Discard});
    clickBar(form, "MoveFirst");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(column(form, NameColumn), (QStringList{"Zed", "Cid", "Ann"}));
    EXPECT_EQ(marks(form), (QStringList{"▶", "", ""}));
    EXPECT_EQ(test::fileBytes(records.file()), before);
}

TEST_F(DailyWork, FindShowsTheRowsHoldingTheTextInAnyFieldWhateverItsCaseAndAccents)
{
    records.exec("INSERT INTO student (ID, Name, Mobile_no, Email_id, Course, Address) VALUES "
                 "(1, 'Priya Sharma', '9876500001', 'priya@example.org', 'B.Com', 'Flat 9, MG Road'), "
                 "(2, 'Zoë Fernandes', '9123400002', 'zoe.f@example.org', 'BBA', 'Koramangala'), "
                 "(3, 'ROHAN IYER', '9876500003', 'rohan@example.org', 'B.Sc. Computer Science', 'Indiranagar'), "
                 "(4, 'Ananya Reddy', NULL, '', 'Diploma', 'Jayanagar')");
    const struct {
        QString text;
        QStringList ids;
        QString said;
    } cases[] = {
        {"priya", {"1"}, "1 match"},
        {"ZOE", {"2"}, "1 match"},
        {"zoë", {"2"}, "1 match"},
        {"Émile", {}, "No match"},
        {"98765", {"1", "3"}, "2 matches"},
        {"rohan", {"3"}, "1 match"},
        {"NAGAR", {"3", "4"}, "2 matches"},
        {"b.sc", {"3"}, "1 match"},
        // The ID is a field too.
        {"4", {"2", "4"}, "2 matches"},
        // Within one field: the end of a name and the start of a mobile number are not one text.
        {"Sharma9876", {}, "No match"},
        {"", {"1", "2", "3", "4"}, ""},
    };
    Form7* form = open();
    EXPECT_TRUE(findBar(form)->isHidden()) << "hidden until asked for";
    const QRect designed = grid(form)->geometry();
    pressCtrlF(form);
    ASSERT_TRUE(findBar(form)->isVisible());
    EXPECT_TRUE(findText(form)->hasFocus());
    EXPECT_EQ(grid(form)->geometry(), designed) << "the grid keeps its place";
    for (const auto& c : cases) {
        find(form, c.text);
        EXPECT_EQ(column(form, 0), c.ids) << c.text.toStdString();
        EXPECT_EQ(matches(form), c.said) << c.text.toStdString();
    }

    // The bar and the grid go through the rows found.
    find(form, "nagar");
    clickBar(form, "MoveLast");
    EXPECT_EQ(cell(form, currentRow(form), 0), "4");
    clickBar(form, "MoveFirst");
    EXPECT_EQ(cell(form, currentRow(form), 0), "3");
    QTest::keyClick(findText(form), Qt::Key_Down);
    EXPECT_EQ(cell(form, currentRow(form), 0), "4") << "the arrow keys move among the rows found";

    // Escape shows every row again, the student found still current, in sight.
    QTest::keyClick(findText(form), Qt::Key_Escape);
    EXPECT_TRUE(findBar(form)->isHidden());
    EXPECT_EQ(column(form, 0), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(cell(form, currentRow(form), 0), "4");
    EXPECT_EQ(grid(form)->geometry(), designed);
    EXPECT_TRUE(grid(form)->hasFocus());

    // Open again from the grid's context menu, afresh; Escape in the grid closes it too.
    test::control<QAction>(form, "Find")->trigger();
    EXPECT_EQ(findText(form)->text(), "");
    EXPECT_EQ(matches(form), "");
    find(form, "zoe");
    EXPECT_EQ(column(form, 0), (QStringList{"2"}));
    grid(form)->setFocus();
    QTest::keyClick(grid(form), Qt::Key_Escape);
    EXPECT_TRUE(findBar(form)->isHidden());
    EXPECT_EQ(model(form)->rowCount(), 4);
    EXPECT_TRUE(boxes.boxes().empty());
}

// Rows that only the setting aside of accents can find: no other field holds the plain letters.
TEST_F(DailyWork, FindSetsAccentsAsideWhereNothingElseCouldMatch)
{
    records.exec("INSERT INTO student (ID, Name, Email_id, Course) VALUES (1, 'Zoë Fernandes', 'zf@example.org', "
                 "'BBA'), (2, 'Émile Durand', 'ed@example.org', 'BA'), (3, 'Zora Iyer', 'zi@example.org', 'BSc')");
    Form7* form = open();
    pressCtrlF(form);
    find(form, "zoe");
    EXPECT_EQ(column(form, 0), (QStringList{"1"}));
    EXPECT_EQ(matches(form), "1 match");
    find(form, "EMILE");
    EXPECT_EQ(column(form, 0), (QStringList{"2"}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(DailyWork, AnEditInAFoundListIsWrittenToItsOwnStudent)
{
    records.exec("INSERT INTO student (ID, Name, Address) VALUES (1, 'Priya', 'MG Road'), (2, 'Rohan', "
                 "'Indiranagar'), (3, 'Zoë', 'Koramangala'), (4, 'Ananya', 'Jayanagar')");
    Form7* form = open();
    clickHeading(form, NameColumn);
    find(form, "nagar");
    ASSERT_EQ(column(form, 0), (QStringList{"4", "2"}));
    typeInCell(form, 1, NameColumn, "Rohan Iyer");
    QTest::keyClick(grid(form), Qt::Key_Up);
    EXPECT_EQ(records.rows("SELECT ID, Name FROM student ORDER BY ID"),
              (Rows{{"1", "Priya"}, {"2", "Rohan Iyer"}, {"3", "Zoë"}, {"4", "Ananya"}}));

    // A change in a row that the next keystroke hides is written as the row is left, and shows
    // among the rows found from then on.
    typeInCell(form, 0, NameColumn, "Ananya Reddy");
    find(form, "rohan");
    EXPECT_EQ(records.rows("SELECT Name FROM student WHERE ID = 4"), (Rows{{"Ananya Reddy"}}));
    EXPECT_EQ(column(form, 0), (QStringList{"2"}));
    EXPECT_EQ(currentRow(form), 0);
    find(form, "reddy");
    EXPECT_EQ(column(form, 0), (QStringList{"4"}));
    EXPECT_TRUE(boxes.boxes().empty());

    test::click(form, "Command1");
    EXPECT_EQ(records.rows("SELECT ID, Name FROM student ORDER BY ID"),
              (Rows{{"1", "Priya"}, {"2", "Rohan Iyer"}, {"3", "Zoë"}, {"4", "Ananya Reddy"}}));
}

} // namespace
