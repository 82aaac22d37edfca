// The student list screen: the grid over the student table, the navigation bar on the grid's
// current row, edits written back when the row is left, and what the user is told when the
// file refuses or someone else got there first.
#include "StudentListScreen.h"

#include "Boxes.h"
#include "Faults.h"

#include "db/Connection.h"
#include "gui/DataControl.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <functional>

namespace {

using test::answers;
using test::conflict;
using test::expectNotSavedBox;
using test::NameColumn;
using test::Rows;
using test::studentFields;
using test::StudentListScreen;

// An empty student table still gives every field a heading, and the navigation bar is harmless
// with nothing to move through.
TEST_F(StudentListScreen, AnEmptyTableShowsItsHeadingsAndNoRows)
{
    Form7* form = open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Form7");
    EXPECT_EQ(test::control<gui::DataControl>(form, "Adodc1")->caption(), "Adodc1");
    // Cancel has focus when the screen opens, so Enter or Space at once leaves the screen rather
    // than starting an edit.
    EXPECT_EQ(form->focusWidget(), test::control<QPushButton>(form, "Command1")) << "the screen opens on Cancel";
    EXPECT_EQ(headings(form), studentFields);
    EXPECT_EQ(model(form)->rowCount(), 0);
    // Every bar button is pressed on zero rows; the test then expects no current cell and no
    // message box, so moving through an empty table is a quiet no-op.
    for (const char* button : {"MoveFirst", "MovePrevious", "MoveNext", "MoveLast"})
        clickBar(form, button);
    EXPECT_FALSE(grid(form)->currentIndex().isValid());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(StudentListScreen, ColumnsFollowTheFieldsOfTheTableInItsOrder)
{
    // The table is rebuilt with ID in the middle and the other fields out of their usual order, so
    // headings that came from a fixed list instead of the table's own fields would show here.
    records.exec("DROP TABLE student; "
                 "CREATE TABLE student (Address TEXT, ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT); "
                 "INSERT INTO student (Address, Name) VALUES ('1 High St', 'Ann')");
    Form7* form = open();
    EXPECT_EQ(headings(form), (QStringList{"Address", "ID", "Name"}));
    EXPECT_EQ(cell(form, 0, 0), "1 High St");
    EXPECT_EQ(cell(form, 0, 1), "1");
    EXPECT_EQ(cell(form, 0, 2), "Ann");
    EXPECT_TRUE(model(form)->flags(model(form)->index(0, 0)) & Qt::ItemIsEditable);
    // The ID column refuses edits both through its flags and through setData, so no path through
    // the model can write a key.
    EXPECT_FALSE(model(form)->flags(model(form)->index(0, 1)) & Qt::ItemIsEditable) << "the ID is not editable";
    EXPECT_FALSE(model(form)->setData(model(form)->index(0, 1), "9"));
}

// Forty rows are more than the grid shows at once, so moving to the last row has to scroll the
// view.
TEST_F(StudentListScreen, TheBarAndTheGridShareOneCurrentRowAndStopAtBothEnds)
{
    std::vector<std::string> names;
    names.reserve(40);
    for (int i = 0; i < 40; ++i)
        names.push_back("Student " + std::to_string(i));
    admit(names);
    Form7* form = open();
    QTableView* view = grid(form);
    EXPECT_EQ(currentRow(form), 0) << "the first row is current at the start";
    // The vertical heading of the current row holds "▶" and every other row's heading is empty;
    // this marker moves with the current row.
    EXPECT_EQ(model(form)->headerData(0, Qt::Vertical).toString(), "▶");

    clickBar(form, "MovePrevious");
    EXPECT_EQ(currentRow(form), 0) << "stays on the first row";
    clickBar(form, "MoveLast");
    EXPECT_EQ(currentRow(form), 39);
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())))
        << "the grid scrolls to the last row";
    EXPECT_EQ(model(form)->headerData(39, Qt::Vertical).toString(), "▶");
    EXPECT_EQ(model(form)->headerData(0, Qt::Vertical).toString(), "");
    clickBar(form, "MoveNext");
    EXPECT_EQ(currentRow(form), 39) << "stays on the last row";

    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(currentRow(form), 38);
    clickBar(form, "MoveFirst");
    EXPECT_EQ(currentRow(form), 0);
    // Right then Down moves from cell (0,0) to cell (1,1), so the next bar press has to go on from
    // the grid's row and keep its column, giving (2,1).
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex(), model(form)->index(1, 1)) << "arrow keys move between cells";
    clickBar(form, "MoveNext");
    EXPECT_EQ(view->currentIndex(), model(form)->index(2, 1)) << "the bar goes on from the grid's row";
    EXPECT_EQ(model(form)->rowCount(), 40) << "no new-row line";
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(StudentListScreen, AnEditIsWrittenExactlyAsTypedWhenTheCurrentRowMoves)
{
    // The typed text mixes single and double quotes, non-Latin characters and a semicolon followed
    // by an SQL statement, so any quoting or encoding loss would change what reaches the file.
    const QString typed = "O'Brien \"Zoë\" 山田; DROP TABLE student";
    // These are four ways of leaving row 0: the Down key, MoveNext, MoveLast, and a mouse click on
    // the cell at row 2, column 3. Each must write the pending edit.
    const std::function<void(Form7*)> moves[] = {
        [](Form7* form) { QTest::keyClick(grid(form), Qt::Key_Down); },
        [](Form7* form) { clickBar(form, "MoveNext"); },
        [](Form7* form) { clickBar(form, "MoveLast"); },
        [](Form7* form) {
            QTableView* view = grid(form);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(view->model()->index(2, 3)).center());
        },
    };
    for (const auto& move : moves) {
        records.exec("DELETE FROM student");
        admit({"Ann", "Bob", "Cid"});
        // The first admitted student has the smallest ID, which becomes the key that the checks
        // below look up.
        const std::string id = records.rows("SELECT min(ID) FROM student")[0][0];
        Form7* form = open();
        typeInCell(form, 0, NameColumn, typed);
        // Typing alone writes nothing; the value reaches the file only when the current row moves.
        EXPECT_EQ(records.rows("SELECT Name FROM student WHERE ID = " + id), (Rows{{"Ann"}})) << "not before the move";
        move(form);
        EXPECT_NE(currentRow(form), 0);
        // Course keeps its stored value, so only the typed field was written.
        EXPECT_EQ(records.rows("SELECT Name, Course FROM student WHERE ID = " + id),
                  (Rows{{typed.toStdString(), "Art"}}));
        EXPECT_EQ(cell(form, 0, NameColumn), typed);
        EXPECT_TRUE(boxes.boxes().empty());

        // After Cancel, open() loads the screen afresh from the file, which shows that the value
        // was stored and not merely kept in the grid.
        test::click(form, "Command1");
        test::settle();
        EXPECT_EQ(cell(open(), 0, NameColumn), typed) << "a fresh load shows it";
        test::unloadAllScreens();
    }
}

// A file another tool wrote: fields without a type holding numbers, binary data, and bytes that
// are not UTF-8. Field by field: what the grid shows, and what is in the file after the cell was
// only opened and left, or typed over.
TEST_F(StudentListScreen, EachValueIsShownAndOnlyWhatTheUserTypedIsWritten)
{
    struct Case {
        const char* stored; // an SQL literal
        QString shown;
        const char* afterTyping; // typeof() and the value's hex, "" when it cannot be typed over
    } cases[] = {
        {"CAST(X'4AE972F46D65' AS TEXT)", QString::fromUtf8("J\xef\xbf\xbdr\xef\xbf\xbdme"), "text 5479706564"},
        {"42", "42", "text 5479706564"},
        {"-2.5", "-2.5", "text 5479706564"},
        {"0.1", "0.1", "text 5479706564"},
        {"X'00FF10'", "(binary data, 3 bytes)", ""},
        {"NULL", "", "text 5479706564"},
        {"''", "", "text 5479706564"},
        {"'a\nb\tc'", "a\nb\tc", "text 5479706564"},
    };
    // One untyped column is made per case. With eight cases the table is "ID ..., F0, ..., F7",
    // and row 1 holds each case's literal in its own column.
    std::string columns = "ID INTEGER PRIMARY KEY AUTOINCREMENT";
    std::string values = "1";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        columns += ", F" + std::to_string(i);
        values += std::string(", ") + cases[i].stored;
    }
    // A second row exists so that Down has somewhere to move, which makes each cell's row be left.
    records.exec("DROP TABLE student; CREATE TABLE student (" + columns + "); INSERT INTO student VALUES (" + values +
                 "); INSERT INTO student (F0) VALUES ('next')");
    const std::string before = test::fileBytes(records.file());

    Form7* form = open();
    QTableView* view = grid(form);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Case i is in column i + 1, because ID takes column 0.
        const int column = static_cast<int>(i) + 1;
        const QModelIndex index = model(form)->index(0, column);
        EXPECT_EQ(cell(form, 0, column), cases[i].shown) << cases[i].stored;
        // A cell the model does not flag as editable (the binary case) is only checked for its
        // shown text.
        if (!(model(form)->flags(index) & Qt::ItemIsEditable))
            continue;
        view->setCurrentIndex(index);
        view->edit(index);
        ASSERT_NE(view->indexWidget(index), nullptr) << cases[i].stored;
        // Down then Up leaves the row and returns to it, closing an editor that was opened but
        // never changed. That must write nothing.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Up);
    }
    test::click(form, "Command1");
    test::settle();
    // A byte-for-byte comparison catches any write, even one that stores the same text with a
    // different type.
    EXPECT_EQ(test::fileBytes(records.file()), before) << "cells only opened and left changed the file";
    EXPECT_TRUE(boxes.boxes().empty());

    form = open();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int column = static_cast<int>(i) + 1;
        if (model(form)->flags(model(form)->index(0, column)) & Qt::ItemIsEditable)
            typeInCell(form, 0, column, "Typed");
        else
            EXPECT_STREQ(cases[i].afterTyping, "") << cases[i].stored << " cannot be typed over";
    }
    // Leaving row 1 writes every typed field of the row in one go.
    QTest::keyClick(grid(form), Qt::Key_Down);
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string field = "F" + std::to_string(i);
        // An empty afterTyping marks the case that cannot be typed over; its bytes must stay as
        // stored, as a blob.
        const std::string expected = *cases[i].afterTyping ? cases[i].afterTyping : "blob 00FF10";
        EXPECT_EQ(records.rows("SELECT typeof(" + field + ") || ' ' || hex(" + field + ") FROM student WHERE ID = 1"),
                  (Rows{{expected}}))
            << cases[i].stored;
    }
}

// Each case changes or deletes Ann's row through another connection after the list has loaded, and
// then the user's edit of that row is tried.
TEST_F(StudentListScreen, AChangeMadeMeanwhileElsewhereIsNeverOverwritten)
{
    struct Case {
        const char* meanwhile;
        Rows fileAfter;
        QString told;
        QString shown;
    } cases[] = {
        {"UPDATE student SET Name = 'Theirs' WHERE Name = 'Ann'",
         {{"Theirs"}, {"Bob"}},
         conflict + "\n\nThe file now holds:\nName: \"Theirs\"\n\nYou typed:\nName: \"Mine\"",
         "Theirs"},
        {"DELETE FROM student WHERE Name = 'Ann'",
         {{"Bob"}},
         conflict + "\n\nThe file no longer holds this student.\n\nYou typed:\nName: \"Mine\"",
         "Ann"},
    };
    for (const Case& c : cases) {
        records.exec("DELETE FROM student");
        admit({"Ann", "Bob"});
        Form7* form = open();
        // The change elsewhere comes after the load and before the typing, so the row the list
        // holds is stale when it is left.
        records.exec(c.meanwhile);
        typeInCell(form, 0, NameColumn, "Mine");
        clickBar(form, "MoveNext");
        EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), c.fileAfter) << c.meanwhile;
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.meanwhile;
        EXPECT_EQ(boxes.boxes()[0], test::box(c.told, gui::BoxKind::Error, "Record Not Saved"));
        // In the update case the cell now shows "Theirs". In the delete case it still shows the
        // loaded "Ann", since the file has no row left to show.
        EXPECT_EQ(cell(form, 0, NameColumn), c.shown) << "the grid shows what the file holds";
        boxes.clear();
        test::unloadAllScreens();
        // Unloading the screen does not try the refused edit again.
        EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), c.fileAfter) << "nothing written at unload";
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

// Each field the user typed is shown with what the file holds in that same field now, however many
// of them someone else changed meanwhile.
TEST_F(StudentListScreen, SeveralFieldsChangedMeanwhileAreEachShownWithTheirOwnValues)
{
    records.exec("INSERT INTO student (Name, Gender, Course) VALUES ('Ann', 'F', 'Art'), ('Bob', 'M', 'Law')");
    Form7* form = open();
    // The fields are typed as Course (column 7), Gender (column 4), then Name, but the box lists
    // them as Name, Gender, Course. Gender appears with its stored "F" even though no one else
    // changed it.
    typeInCell(form, 0, 7, "Maths");
    typeInCell(form, 0, 4, "Female");
    typeInCell(form, 0, NameColumn, "Anne");
    records.exec("UPDATE student SET Name = 'Ana', Course = 'History' WHERE ID = 1");
    clickBar(form, "MoveNext");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0],
              test::box(conflict +
                            "\n\nThe file now holds:\nName: \"Ana\"\nGender: \"F\"\nCourse: \"History\"\n\nYou "
                            "typed:\nName: \"Anne\"\nGender: \"Female\"\nCourse: \"Maths\"",
                        gui::BoxKind::Error, "Record Not Saved"));
    EXPECT_EQ(records.rows("SELECT Name, Gender, Course FROM student WHERE ID = 1"), (Rows{{"Ana", "F", "History"}}));
}

TEST_F(StudentListScreen, ARowTheFileRefusesKeepsWhatWasTypedUntilTheUserChooses)
{
    // The trigger aborts any update that would give a name a digit, so "Ann2" fails with the
    // trigger's own message.
    records.exec("CREATE TRIGGER no_digits BEFORE UPDATE OF Name ON student WHEN NEW.Name GLOB '*[0-9]*' "
                 "BEGIN SELECT RAISE(ABORT, 'a name has no digits'); END");
    admit({"Ann", "Bob"});
    Form7* form = open();
    // The snapshot is taken after the open, so any write from then on shows as a byte difference.
    const std::string before = test::fileBytes(records.file());
    typeInCell(form, 0, NameColumn, "Ann2");
    typeInCell(form, 0, 4, "Female");
    QTest::keyClick(grid(form), Qt::Key_Down);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    expectNotSavedBox(boxes.boxes()[0], "a name has no digits", false);
    // When the box is up, only the list's own connection is open.
    EXPECT_EQ(boxes.boxes()[0].openConnections, 1) << "the list's own connection, and no other";
    EXPECT_EQ(test::fileBytes(records.file()), before) << "nothing of the row is written";
    // Cancel: the typed cells stay, marked.
    EXPECT_EQ(currentRow(form), 1);
    EXPECT_EQ(cell(form, 0, NameColumn), "Ann2");
    EXPECT_EQ(cell(form, 0, 4), "Female");
    EXPECT_EQ(model(form)->headerData(0, Qt::Vertical).toString(), "!");
    EXPECT_TRUE(model(form)->headerData(0, Qt::Vertical, Qt::ToolTipRole).toString().startsWith("Not saved: "));
    EXPECT_TRUE(model(form)->index(0, NameColumn).data(Qt::ToolTipRole).toString().contains("a name has no digits"));
    // Column 7 was never typed in, so it carries no tooltip, while the Name cell's tooltip holds
    // the refusal.
    EXPECT_FALSE(model(form)->index(0, 7).data(Qt::ToolTipRole).isValid()) << "a cell not typed is not marked";

    // Leaving the row again asks again; Discard shows the row as it was loaded.
    boxes.clear();
    boxes.answer = answers({gui::BoxChoice::Discard});
    // Up moves back to row 0 without a question, since row 1 has nothing pending. Down then leaves
    // row 0 and asks.
    QTest::keyClick(grid(form), Qt::Key_Up);
    QTest::keyClick(grid(form), Qt::Key_Down);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(cell(form, 0, NameColumn), "Ann");
    // Gender was never stored, so after Discard it shows as empty.
    EXPECT_EQ(cell(form, 0, 4), "");
    EXPECT_EQ(model(form)->headerData(0, Qt::Vertical).toString(), "");
    EXPECT_EQ(test::fileBytes(records.file()), before);

    // Retry, once the file takes it.
    boxes.clear();
    // The answer callback drops the trigger before choosing Retry, so the retried write succeeds
    // and no second box follows.
    boxes.answer = [this](const test::Box&) {
        records.exec("DROP TRIGGER no_digits");
        return gui::BoxChoice::Retry;
    };
    typeInCell(form, 0, NameColumn, "Ann3");
    QTest::keyClick(grid(form), Qt::Key_Down);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(records.rows("SELECT Name, Gender FROM student ORDER BY ID"),
              (Rows{{"Ann3", "<null>"}, {"Bob", "<null>"}}));
    EXPECT_EQ(model(form)->headerData(0, Qt::Vertical).toString(), "");
}

TEST_F(StudentListScreen, ABusyFileIsWaitedForOnceAndTheUserChoosesWhatBecomesOfTheChange)
{
    // A short busy timeout keeps each wait on the locked file brief. The usual value is set back
    // at the end of the test.
    db::Connection::setBusyTimeout(std::chrono::milliseconds(200));
    standIn(gui::ScreenId::Form4);
    admit({"Ann", "Bob"});
    const std::string before = test::fileBytes(records.file());
    Form7* form = open();
    typeInCell(form, 0, NameColumn, "Anne");
    {
        // The lock lasts until the end of this block. Every save inside it fails with "database is
        // locked".
        const test::WriteLockHolder anotherCopy(records.file());
        const int waits = db::Connection::lockWaits();
        QTest::keyClick(grid(form), Qt::Key_Down);
        EXPECT_EQ(db::Connection::lockWaits() - waits, 1) << "one wait, and no second one to read the row again";
        ASSERT_EQ(boxes.boxes().size(), 1u);
        expectNotSavedBox(boxes.boxes()[0], "database is locked", false);
        EXPECT_EQ(cell(form, 0, NameColumn), "Anne");

        // Cancel (the list), Save, Retry, and Cancel again (the box): the list stays up, its change
        // kept.
        boxes.clear();
        // The answers are taken in order: Save to the question asked on Cancel, Retry to the first
        // failure, Cancel to the second, which keeps the screen up.
        boxes.answer = answers({gui::BoxChoice::Save, gui::BoxChoice::Retry, gui::BoxChoice::Cancel});
        test::click(form, "Command1");
        ASSERT_EQ(boxes.boxes().size(), 3u);
        expectNotSavedBox(boxes.boxes()[1], "database is locked", true);
        expectNotSavedBox(boxes.boxes()[2], "database is locked", true);
        // Three waits: one from leaving the row, then one each for the Save and the Retry
        // attempts.
        EXPECT_EQ(db::Connection::lockWaits() - waits, 3) << "each attempt waits once";
        EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7), form);
        EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form4), nullptr) << "the user chose to stay";
        EXPECT_EQ(cell(form, 0, NameColumn), "Anne");
    }
    // Once the lock is gone, the file is still as it was before the screen opened.
    EXPECT_EQ(test::fileBytes(records.file()), before);

    boxes.clear();
    // The lock is released now, so Save succeeds and Cancel goes on to the main menu.
    boxes.answer = answers({gui::BoxChoice::Save});
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes().size(), 1u) << "asked, and saved";
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7), nullptr);
    EXPECT_NE(gui::loadedScreen(gui::ScreenId::Form4), nullptr);
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Anne"}, {"Bob"}}));
    test::settle();

    // Discard while the file is busy: the list goes, and the change with it.
    form = open();
    typeInCell(form, 1, NameColumn, "Robert");
    {
        const test::WriteLockHolder anotherCopy(records.file());
        boxes.clear();
        // Save fails while the lock is held, and Discard then lets the screen close without the
        // change.
        boxes.answer = answers({gui::BoxChoice::Save, gui::BoxChoice::Discard});
        form->close();
        EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7), nullptr);
    }
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Anne"}, {"Bob"}}));
    db::Connection::setBusyTimeout(std::chrono::milliseconds(5000));
}

TEST_F(StudentListScreen, BinaryDataCannotBeEditedAndTheUserIsToldWhy)
{
    records.exec("INSERT INTO student (Name, Address) VALUES ('Ann', X'0001020304')");
    Form7* form = open();
    QTableView* view = grid(form);
    // Column 9 is Address; its five bytes are shown as a size and are never decoded.
    const QModelIndex address = model(form)->index(0, 9);
    EXPECT_EQ(cell(form, 0, 9), "(binary data, 5 bytes)");
    EXPECT_FALSE(model(form)->flags(address) & Qt::ItemIsEditable);
    const test::Box told =
        test::box("This field holds binary data (5 bytes), not text, and cannot be changed in the list.",
                  gui::BoxKind::Warning, "Cannot Edit");

    // A click, a double click, F2 and a typed letter each try to edit the binary cell. Three
    // identical warnings are expected, and no editor may open.
    view->setCurrentIndex(address);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(address).center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(address).center());
    QTest::keyClick(view, Qt::Key_F2);
    QTest::keyClick(view, Qt::Key_X);
    EXPECT_EQ(boxes.boxes(), (std::vector<test::Box>{told, told, told}));
    EXPECT_EQ(view->indexWidget(address), nullptr) << "no editor";
    // setData refuses as well, so the model itself, not just the view, guards the blob.
    EXPECT_FALSE(model(form)->setData(address, "text"));
    QTest::keyClick(view, Qt::Key_Up);
    // Leaving the row leaves the stored bytes as they were.
    EXPECT_EQ(records.rows("SELECT hex(Address) FROM student"), (Rows{{"0001020304"}}));
}

TEST_F(StudentListScreen, AMissingFileOrTableIsReportedAndTheScreenStillWorks)
{
    // The table is dropped in one case and the file is deleted in the other; each must be reported
    // once in a Database Error box.
    struct Case {
        std::function<void()> breakFile;
        test::Box told;
    } cases[] = {
        {[&] { records.exec("DROP TABLE student"); },
         test::storeFailure("Error: ", store::FailureKind::MissingTable, "no such table: Student", "Database Error")},
        {[&] { std::filesystem::remove(records.file()); },
         test::storeFailure("Error: ", store::FailureKind::MissingFile, "unable to open database file",
                            "Database Error")},
    };
    for (const Case& c : cases) {
        c.breakFile();
        Form7* form = open();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0], c.told);
        // No connection is left open by the time the failure is shown.
        EXPECT_EQ(boxes.boxes()[0].openConnections, 0);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(model(form)->rowCount(), 0);
        // With nothing loaded the grid has no columns either, yet the bar and Cancel still work.
        EXPECT_EQ(model(form)->columnCount(), 0);
        clickBar(form, "MoveLast");
        test::click(form, "Command1");
        EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7), nullptr) << "Cancel works";
        test::settle();
        // The box is cleared so the next case counts only its own.
        boxes.clear();
    }
}

TEST_F(StudentListScreen, ShowsTheTableAsLoadedAndHoldsItsConnectionUntilCancel)
{
    admit({"Ann"});
    Form7* form = open();
    // One connection is opened for the list and held while it is loaded.
    EXPECT_EQ(db::Connection::openCount(), 1);
    // Bob is written to the file while the list is up; the list shows only the rows it loaded
    // until it is opened again.
    admit({"Bob"});
    EXPECT_EQ(gui::show(gui::ScreenId::Form7), form) << "shown again while loaded: the same screen";
    EXPECT_EQ(model(form)->rowCount(), 1) << "no refresh while loaded";

    test::click(form, "Command1");
    // Cancel closes the list's connection and unloads the screen.
    EXPECT_EQ(db::Connection::openCount(), 0);
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7), nullptr);
    ASSERT_NE(gui::loadedScreen(gui::ScreenId::Form4), nullptr) << "Cancel goes back to the main menu";
    EXPECT_TRUE(gui::loadedScreen(gui::ScreenId::Form4)->isVisible());
    test::settle();
    // A fresh open reloads, and now shows both students.
    form = open();
    EXPECT_EQ(model(form)->rowCount(), 2);
    EXPECT_EQ(cell(form, 1, NameColumn), "Bob");
}

} // namespace
