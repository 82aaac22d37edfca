// The list going while a change typed into it is not saved yet: by "Cancel", by its close box, or
// closed from outside (as logging out closes it). The user chooses to save the change, throw it
// away, or stay on the list; a screen whose user stays refuses to close.
#include "StudentListScreen.h"

#include "Boxes.h"
#include "Faults.h"

#include "db/Connection.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

using gui::BoxChoice;
using test::answers;
using test::expectNotSavedBox;
using test::NameColumn;
using test::Rows;
using test::StudentListScreen;

const QList<BoxChoice> saveThrowAwayStay{BoxChoice::Save, BoxChoice::ThrowAway, BoxChoice::Stay};

test::Box unsavedQuestion(const QString& prompt)
{
    return test::box(prompt, gui::BoxKind::Warning, "Unsaved Changes");
}

const test::Box oneStudent =
    unsavedQuestion("Your change to student 2 is not saved yet.\n\nSave it now, throw it away, or stay on the list?");

class ListClosing : public StudentListScreen {
protected:
    ListClosing() { standIn(gui::ScreenId::Form4); }
};

TEST_F(ListClosing, AChangeNotSavedIsSavedThrownAwayOrKeptOnTheListAsTheUserChooses)
{
    struct Way {
        const char* name;
        // Whether the screen was let go, as its closer is told.
        std::function<bool(Form7*)> close;
        bool toMenu;
    };
    const Way ways[] = {
        {"Cancel",
         [](Form7* form) {
             test::click(form, "Command1");
             return gui::loadedScreen(gui::ScreenId::Form7) == nullptr;
         },
         true},
        {"close box", [](Form7* form) { return form->close(); }, false},
        // Logging out, and every other unload from outside, closes the screen the same way.
        {"unload",
         [](Form7*) {
             gui::unload(gui::ScreenId::Form7);
             return gui::loadedScreen(gui::ScreenId::Form7) == nullptr;
         },
         false},
    };
    struct Answer {
        BoxChoice choice;
        Rows fileAfter;
        bool goes;
    } const answered[] = {
        {BoxChoice::Save, {{"Ann"}, {"Bobby"}}, true},
        {BoxChoice::ThrowAway, {{"Ann"}, {"Bob"}}, true},
        {BoxChoice::Stay, {{"Ann"}, {"Bob"}}, false},
    };
    for (const Way& way : ways) {
        for (const Answer& answer : answered) {
            SCOPED_TRACE(testing::Message() << way.name << ", answered " << static_cast<int>(answer.choice));
            records.exec("DELETE FROM student; DELETE FROM sqlite_sequence");
            admit({"Ann", "Bob"});
            Form7* form = open();
            QTest::keyClick(grid(form), Qt::Key_Down);
            // Still in its editor: what is typed counts, written or not.
            typeInCell(form, 1, NameColumn, "Bobby");
            boxes.clear();
            boxes.answer = answers({answer.choice});

            EXPECT_EQ(way.close(form), answer.goes);
            ASSERT_EQ(boxes.boxes().size(), 1u) << testing::PrintToString(boxes.boxes());
            EXPECT_EQ(boxes.boxes()[0], oneStudent);
            EXPECT_EQ(boxes.boxes()[0].choices, saveThrowAwayStay);
            EXPECT_EQ(boxes.boxes()[0].openConnections, 1) << "asked before anything is written";
            EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), answer.fileAfter);
            EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7) == nullptr, answer.goes);
            EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form4) != nullptr, answer.goes && way.toMenu);
            if (answer.goes) {
                EXPECT_EQ(db::Connection::openCount(), 0) << "the list's connection goes with the screen";
            } else {
                EXPECT_EQ(cell(form, 1, NameColumn), "Bobby") << "the change stays on the list";
                // Going again once it is saved asks nothing.
                boxes.clear();
                QTest::keyClick(grid(form), Qt::Key_Up);
                EXPECT_TRUE(form->close());
                EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
                EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Ann"}, {"Bobby"}}));
            }
            test::unloadAllScreens();
        }
    }
}

TEST_F(ListClosing, NothingIsAskedWhenNothingTypedWaitsToBeSaved)
{
    admit({"Ann", "Bob"});
    Form7* form = open();
    // A cell opened and left as it was, and one typed and written by leaving its row.
    typeInCell(form, 0, NameColumn, "Ann");
    typeInCell(form, 1, NameColumn, "Bobby");
    QTest::keyClick(grid(form), Qt::Key_Up);
    test::click(form, "Command1");
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7), nullptr);
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Ann"}, {"Bobby"}}));
}

// A row the file refused earlier counts as not saved too; "Save" tries every row, and a row the
// file still refuses is asked about on its own.
TEST_F(ListClosing, SeveralStudentsAreNamedAndARowTheFileStillRefusesIsAskedAbout)
{
    records.exec("CREATE TRIGGER no_digits BEFORE UPDATE OF Name ON student WHEN NEW.Name GLOB '*[0-9]*' "
                 "BEGIN SELECT RAISE(ABORT, 'a name has no digits'); END");
    admit({"Ann", "Bob", "Cid"});
    Form7* form = open();
    typeInCell(form, 0, NameColumn, "Ann2");
    QTest::keyClick(grid(form), Qt::Key_Down);
    ASSERT_EQ(boxes.boxes().size(), 1u) << "refused, and kept in the row";
    typeInCell(form, 2, NameColumn, "Cyd");

    boxes.clear();
    // Save; the refused row again: stay (Cancel), then Save and Discard it.
    boxes.answer = answers({BoxChoice::Save, BoxChoice::Cancel, BoxChoice::Save, BoxChoice::Discard});
    EXPECT_FALSE(form->close());
    ASSERT_EQ(boxes.boxes().size(), 2u) << testing::PrintToString(boxes.boxes());
    EXPECT_EQ(boxes.boxes()[0],
              unsavedQuestion("Your changes to 2 students (1, 3) are not saved yet.\n\nSave them now, throw them "
                              "away, or stay on the list?"));
    expectNotSavedBox(boxes.boxes()[1], "a name has no digits", true);
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Ann"}, {"Bob"}, {"Cid"}}))
        << "the rows are written in their order, and the first stopped it";
    EXPECT_EQ(cell(form, 0, NameColumn), "Ann2");

    boxes.clear();
    EXPECT_TRUE(form->close());
    ASSERT_EQ(boxes.boxes().size(), 2u) << testing::PrintToString(boxes.boxes());
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Ann"}, {"Bob"}, {"Cyd"}}));
}

// The real box, by keyboard alone: its buttons say what they do, Escape stays, Enter saves.
TEST_F(ListClosing, TheRealQuestionIsAnsweredByKeyboard)
{
    admit({"Ann", "Bob"});
    Form7* form = open();
    typeInCell(form, 1, NameColumn, "Bobby");
    const gui::BoxHandler recorder = gui::setBoxHandler(gui::BoxHandler());
    QStringList words;
    const auto answerBy = [&words](Qt::Key key) {
        QTimer::singleShot(0, [&words, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            words.clear();
            for (QAbstractButton* button : box->buttons())
                words << button->text().remove('&');
            EXPECT_EQ(box->defaultButton()->text().remove('&'), "Save");
            QTest::keyClick(box, key);
        });
    };

    answerBy(Qt::Key_Escape);
    test::click(form, "Command1");
    words.sort();
    EXPECT_EQ(words, (QStringList{"Save", "Stay", "Throw Away"}));
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7), form) << "Escape stays";
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Ann"}, {"Bob"}}));

    answerBy(Qt::Key_Return);
    test::click(form, "Command1");
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7), nullptr);
    EXPECT_NE(gui::loadedScreen(gui::ScreenId::Form4), nullptr);
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Ann"}, {"Bobby"}}));
    gui::setBoxHandler(recorder);
}

} // namespace
