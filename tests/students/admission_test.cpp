// The student admission screen: the required entries, the row it adds exactly as typed and the ID
// it says, the question before a likely duplicate, the order of closing and telling, store
// failures, and "Back".
#include "StudentScreens.h"

#include "db/Connection.h"
#include "store/Schema.h"
#include "store/Students.h"
#include "students/Form5.h"
#include "upkeep/Setup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <array>
#include <filesystem>
#include <functional>
#include <latch>
#include <thread>

namespace {

using gui::BoxKind;
using test::box;
using test::Rows;

// The nine entries in the order the row's fields take them (gender: the chosen item, or -1).
struct Entries {
    // Text entries are in the order the row's fields take them. gender is a combo index, where -1
    // means nothing chosen.
    QString name, father, mother;
    int gender;
    QString mobile, email, course, duration, address;
};

// Gender 1 is "Female" by the mapping in row().
const Entries complete{"Asha Rao", "Ravi", "Meena", 1, "98765", "asha@mail", "Art", "3", "Pune"};

class Admission : public test::StudentScreenTest {
protected:
    Form5* form = nullptr;

    // Each test gets a freshly opened admission screen.
    void SetUp() override { form = test::open<Form5>(gui::ScreenId::Form5); }

    // Types into the eight boxes and sets the gender by index. An index of -1 clears the choice,
    // so a fill always replaces what the last one left.
    void fill(const Entries& e)
    {
        test::type(form, "Text1", e.name);
        test::type(form, "Text2", e.father);
        test::type(form, "Text3", e.mother);
        combo()->setCurrentIndex(e.gender);
        test::type(form, "Text4", e.mobile);
        test::type(form, "Text5", e.email);
        test::type(form, "Text6", e.course);
        test::type(form, "Text7", e.duration);
        test::type(form, "Text8", e.address);
    }
    QComboBox* combo() { return test::control<QComboBox>(form, "Combo1"); }
    // Reads the eight text boxes in the same order as typed(), so the two lists compare directly.
    // Gender is not included.
    QStringList entries()
    {
        QStringList all;
        for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8"})
            all << text(form, name);
        return all;
    }
    static QStringList typed(const Entries& e)
    {
        return {e.name, e.father, e.mother, e.mobile, e.email, e.course, e.duration, e.address};
    }
    // The row that admission gives these entries (the ID being the file's to choose).
    static std::vector<std::string> row(const std::string& id, const Entries& e)
    {
        const QString gender = e.gender < 0 ? QString() : QStringList{"Male", "Female"}.at(e.gender);
        std::vector<std::string> values{id};
        for (const QString& v :
             {e.name, e.father, e.mother, gender, e.mobile, e.email, e.course, e.duration, e.address})
            values.push_back(v.toStdString());
        return values;
    }
};

TEST_F(Admission, OpensWithAnUnchosenTwoItemGenderListAndTheFocusInTheFullName)
{
    EXPECT_EQ(form->windowTitle(), "Form5");
    EXPECT_EQ(form->focusWidget(), test::control<QLineEdit>(form, "Text1"));
    EXPECT_FALSE(combo()->isEditable());
    EXPECT_EQ(combo()->count(), 2);
    EXPECT_EQ(combo()->itemText(0), "Male");
    EXPECT_EQ(combo()->itemText(1), "Female");
    EXPECT_EQ(combo()->currentIndex(), -1);
    EXPECT_EQ(combo()->currentText(), "");
    EXPECT_EQ(test::control<QLabel>(form, "Label1")->text(), "Student Addmission ");
    EXPECT_EQ(test::control<QLabel>(form, "Label9")->text(), "Duration(Year)  -");
    EXPECT_EQ(test::control<QLineEdit>(form, "Text8")->maxLength(), 2147483647);
}

TEST_F(Admission, EachOfTheFiveRequiredEntriesLeftEmptyGetsTheWarningAndAddsNothing)
{
    struct Case {
        const char* what;
        // A pointer to a member picks which entry each case blanks, so one loop covers all five
        // required entries.
        QString Entries::*entry;
    } cases[] = {
        {"full name", &Entries::name}, {"mobile", &Entries::mobile},   {"email", &Entries::email},
        {"course", &Entries::course},  {"address", &Entries::address},
    };
    for (const Case& c : cases) {
        Entries e = complete;
        e.*c.entry = "";
        fill(e);
        // Clearing before each click means only that click's boxes are compared.
        boxes.clear();
        test::click(form, "Command1");
        EXPECT_EQ(boxes.boxes(), (std::vector{test::allFields})) << c.what;
        // openConnections is taken when the box is shown. Zero means no connection is held while
        // the warning waits.
        EXPECT_EQ(boxes.boxes().at(0).openConnections, 0) << c.what;
        EXPECT_EQ(entries(), typed(e)) << c.what << ": the entries stay as typed";
    }

    // Every entry empty, with no gender chosen, still gives the one warning and adds no row.
    fill({"", "", "", -1, "", "", "", "", ""});
    boxes.clear();
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(), (std::vector{test::allFields}));
    EXPECT_TRUE(students().empty());
}

TEST_F(Admission, AddsOneRowWithTheNineEntriesSaysItsIdThenEmptiesTheBoxesButKeepsTheGender)
{
    fill(complete);
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(), (std::vector{test::savedStudent(1)}));
    EXPECT_EQ(boxes.boxes().at(0).openConnections, 0) << "the connection is closed before the box";
    EXPECT_EQ(students(), (Rows{row("1", complete)}));
    // The eight boxes are emptied, but the gender list keeps "Female" for the next student.
    EXPECT_EQ(entries(), QStringList(8, QString()));
    EXPECT_EQ(combo()->currentText(), "Female");

    test::click(form, "Command1");
    // A second click right away finds the required boxes empty again, so it gets the same warning.
    EXPECT_EQ(boxes.boxes().back(), test::allFields) << "the emptied boxes are missing again";

    // Only the required ones, no gender: the other four get empty text, not nothing. The ID is the
    // file's, never reused after a deletion.
    records.exec("DELETE FROM student");
    // Father, mother and duration are left empty and no gender is chosen. row() expects empty text
    // for all four, including gender.
    const Entries required{"Bilal", "", "", -1, "222", "b@x", "Law", "", "Agra"};
    fill(required);
    boxes.clear();
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(), (std::vector{test::savedStudent(2)}));
    EXPECT_EQ(students(), (Rows{row("2", required)}));
}

// A student already there: Asha Rao, daughter of Ravi Rao, on 98765 43210; and two whose mobile
// numbers stand in for one the office did not have.
class LikelyDuplicate : public Admission {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the screen is open before the three existing students are
        // added.
        Admission::SetUp();
        records.exec("INSERT INTO student (ID, Name, Father_name, Mobile_no) VALUES "
                     "(7, 'Asha Rao', 'Ravi Rao', '98765 43210'), (8, 'Old One', 'X', '0'), "
                     "(9, 'Old Two', 'Y', '99999-99999')");
    }
    // Only name, father and mobile vary. The rest stay fixed so that they never cause or prevent a
    // match.
    static Entries someone(QString name, QString father, QString mobile)
    {
        return {std::move(name), std::move(father), "", 1, std::move(mobile), "new@x", "Art", "", "Pune"};
    }
    // Keeps only the duplicate questions, leaving out success and error boxes.
    QList<test::Box> questions() const
    {
        QList<test::Box> found;
        for (const test::Box& box : boxes.boxes())
            if (box.title == "Possible Duplicate")
                found << box;
        return found;
    }
};

// Names only student 7. Students 8 and 9 are never listed, because their mobile numbers do not
// count as matches.
const QString askedAboutAsha =
    "A student with the same name and father's name, or the same mobile number, is already on the records:\n"
    "\nStudent ID: 7, Asha Rao, father's name Ravi Rao, mobile number 98765 43210"
    "\n\nSave this student as well? No saves nothing and leaves what you typed.";

TEST_F(LikelyDuplicate, SameNameAndFathersNameOrSameMobileAsksNamingTheStudentAndNoSavesNothing)
{
    // Name and father match with case and spaces ignored: "  ASHA  rao " / "ravirao" match Asha
    // Rao / Ravi Rao. Mobiles match with spaces and hyphens ignored: "9876543210" and
    // "98765-43210" match "98765 43210". A different father, an empty father, a shorter name or
    // one changed digit does not match.
    struct Case {
        Entries entries;
        bool asked;
    } cases[] = {
        {someone("Asha Rao", "Ravi Rao", "11111 22222"), true},
        {someone("  ASHA  rao ", "ravirao", "11111 22222"), true},
        {someone("Nita Sen", "Raj Sen", "9876543210"), true},
        {someone("Nita Sen", "Raj Sen", "98765-43210"), true},
        {someone("Asha Rao", "Ravi", "11111 22222"), false},
        {someone("Asha Rao", "", "11111 22222"), false},
        {someone("Asha", "Ravi Rao", "11111 22222"), false},
        {someone("Nita Sen", "Raj Sen", "98765 43219"), false},
        // What an office types for want of a number matches nothing.
        {someone("Nita Sen", "Raj Sen", "0"), false},
        {someone("Nita Sen", "Raj Sen", "9999999999"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.name.toStdString() + " / " + c.entries.father.toStdString() + " / " +
                     c.entries.mobile.toStdString());
        const Rows before = students();
        fill(c.entries);
        boxes.clear();
        test::click(form, "Command1");
        // When not asked, one success box and one new row follow. Rows above 9 are then deleted so
        // the next case meets the same three students.
        if (!c.asked) {
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].prompt.section(u'\n', 0, 0), "Success");
            EXPECT_EQ(students().size(), before.size() + 1);
            records.exec("DELETE FROM student WHERE ID > 9");
            continue;
        }
        // A single box shows that the question got a No and nothing was saved or shown after it.
        ASSERT_EQ(boxes.boxes().size(), 1u) << "No: nothing follows the question";
        const test::Box& question = boxes.boxes()[0];
        EXPECT_EQ(question, box(askedAboutAsha, BoxKind::Warning, "Possible Duplicate"));
        EXPECT_EQ(question.choices, (QList<gui::BoxChoice>{gui::BoxChoice::Yes, gui::BoxChoice::No}));
        EXPECT_EQ(question.openConnections, 0) << "nothing held open while the user decides";
        EXPECT_EQ(students(), before);
        EXPECT_EQ(entries(), typed(c.entries));
        EXPECT_EQ(combo()->currentText(), "Female");
    }
}

TEST_F(LikelyDuplicate, YesSavesTheStudentAllTheSame)
{
    records.exec("INSERT INTO student (ID, Name, Father_name, Mobile_no) VALUES (20, 'asha rao', 'ravi rao', '1')");
    // The first choice is Yes, by the order checked in the test above.
    boxes.answer = [](const test::Box& box) { return box.choices.first(); };
    fill(someone("Asha Rao", "Ravi Rao", "98765 43210"));
    test::click(form, "Command1");
    ASSERT_EQ(boxes.boxes().size(), 2u);
    // Student 20 matches only by name and father with case ignored, and 7 matches too. With two
    // matches, the question uses the plural wording and lists both in ID order.
    EXPECT_EQ(boxes.boxes()[0],
              box("Students with the same name and father's name, or the same mobile number, are already on the "
                  "records:\n"
                  "\nStudent ID: 7, Asha Rao, father's name Ravi Rao, mobile number 98765 43210"
                  "\nStudent ID: 20, asha rao, father's name ravi rao, mobile number 1"
                  "\n\nSave this student as well? No saves nothing and leaves what you typed.",
                  BoxKind::Warning, "Possible Duplicate"));
    // The new row takes ID 21, after the highest existing ID, 20.
    EXPECT_EQ(boxes.boxes()[1], test::savedStudent(21));
    EXPECT_EQ(records.rows("SELECT Name, Mobile_no FROM student WHERE ID = 21"), (Rows{{"Asha Rao", "98765 43210"}}));
    EXPECT_EQ(entries(), QStringList(8, QString()));
}

// The same student admitted on another computer while the question is open: the new match is
// asked about in turn, never passed over.
TEST_F(LikelyDuplicate, OneAdmittedElsewhereWhileTheQuestionIsOpenIsAskedAboutInTurn)
{
    // The other computer's row is inserted only while the first question is showing. questions()
    // then counts one, so the second question does not insert again.
    boxes.onBox = [this](const test::Box& box) {
        if (box.title == "Possible Duplicate" && questions().size() == 1)
            records.exec("INSERT INTO student (ID, Name, Father_name, Mobile_no) VALUES (30, 'Asha Rao', 'Ravi Rao', "
                         "'98765 43210')");
    };
    boxes.answer = [](const test::Box& box) { return box.choices.first(); };
    fill(someone("Asha Rao", "Ravi Rao", "98765 43210"));
    test::click(form, "Command1");
    ASSERT_EQ(questions().size(), 2);
    EXPECT_TRUE(questions()[0].prompt.contains("Student ID: 7,"));
    // The second question lists only the match that appeared meanwhile, 30, and not 7, which has
    // already been answered.
    EXPECT_FALSE(questions()[1].prompt.contains("Student ID: 7,")) << "asked once is enough";
    EXPECT_TRUE(questions()[1].prompt.contains("Student ID: 30,"));
    EXPECT_EQ(boxes.boxes().back(), test::savedStudent(31));
}

// Two copies of the program admitting the same student at the same moment: the look-up and the row
// are one write transaction, so the second finds the first's row and adds nothing.
TEST_F(LikelyDuplicate, TwoCopiesAdmittingTheSameStudentAtOnceAddOneRow)
{
    // Thirty rounds give the two threads more chances to overlap. Each round uses a new name so
    // that earlier rounds cannot match.
    for (int round = 0; round < 30; ++round) {
        const store::NewStudent student{"Twin " + std::to_string(round), "Same", "", "", "", "t@x", "Art", "", "Goa"};
        // The latch releases both copies only when both have arrived, so their admissions start
        // together.
        std::latch start(2);
        // Each thread writes only its own element, indexed by copy.
        std::array<store::Admission, 2> outcomes;
        auto admit = [&](std::size_t copy) {
            start.arrive_and_wait();
            outcomes[copy] = store::admitStudent(student);
        };
        std::thread other(admit, 1);
        admit(0);
        other.join();
        EXPECT_EQ(records.rows("SELECT count(*) FROM student WHERE Name = '" + student.name + "'"), (Rows{{"1"}}))
            << "round " << round;
        // Exactly one of the two copies got an ID; the other added nothing.
        EXPECT_NE(outcomes[0].id.has_value(), outcomes[1].id.has_value());
    }
}

// Names and numbers are found through the indexes the setup makes, not by reading every student.
TEST_F(LikelyDuplicate, TheLookUpUsesTheIndexes)
{
    std::string plan;
    for (const std::vector<std::string>& step :
         records.rows("EXPLAIN QUERY PLAN " + std::string(store::schema::findLikelyStudents)))
        plan += step.back() + "\n";
    EXPECT_NE(plan.find("USING INDEX student_name_key"), std::string::npos) << plan;
    EXPECT_NE(plan.find("USING INDEX student_mobile_key"), std::string::npos) << plan;
    // No SCAN step means no student is found by reading the whole table.
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
}

// The question as the user sees it: No is the default, so Enter saves nothing, nor does Escape; Yes
// is chosen by its key, and the success box says the ID.
TEST_F(LikelyDuplicate, TheRealQuestionAnswersEnterWithNoAndItsYesKeyWithYes)
{
    // An empty handler makes real message boxes appear. The handler it returns is kept so it can
    // be restored at the end.
    const gui::BoxHandler recorder = gui::setBoxHandler(gui::BoxHandler());
    QStringList seen;
    // Return and Escape each answer a question with No, Y answers the third with Yes, and the last
    // Return closes the success box.
    std::vector<int> keys{Qt::Key_Return, Qt::Key_Escape, Qt::Key_Y, Qt::Key_Return};
    // A key that picks a button clicks it a moment later: each box gets one key.
    QPointer<QMessageBox> answered;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible() || shown == answered)
            return;
        answered = shown;
        // A box beyond the expected keys is rejected so that the test does not wait on it for
        // ever.
        if (keys.empty()) {
            ADD_FAILURE() << "a box more than expected: " << shown->text().toStdString();
            shown->reject();
            return;
        }
        seen << shown->windowTitle() + ": " + shown->text();
        if (shown->windowTitle() == "Possible Duplicate") {
            EXPECT_EQ(static_cast<QAbstractButton*>(shown->defaultButton()), shown->button(QMessageBox::No));
        }
        QTest::keyClick(shown, static_cast<Qt::Key>(keys.front()));
        keys.erase(keys.begin());
    });
    poll.start(10);
    fill(someone("Asha Rao", "Ravi Rao", "11111 22222"));
    // The first two clicks are answered by Enter and Escape. Each must leave the three students
    // and the typed entries as they were.
    for (const char* key : {"Enter", "Escape"}) {
        test::click(form, "Command1");
        EXPECT_EQ(students().size(), 3u) << key << ": nothing saved";
        EXPECT_EQ(entries(), typed(someone("Asha Rao", "Ravi Rao", "11111 22222"))) << key;
    }
    // The third click is answered with Y and saves the student. The success box names ID 10, one
    // above the highest existing ID, 9.
    test::click(form, "Command1");
    gui::setBoxHandler(recorder);
    EXPECT_EQ(seen,
              (QStringList{"Possible Duplicate: " + askedAboutAsha, "Possible Duplicate: " + askedAboutAsha,
                           "Possible Duplicate: " + askedAboutAsha, "Record Saved: Success\nStudent ID: 10"}));
    EXPECT_EQ(students().size(), 4u);
    EXPECT_EQ(entries(), QStringList(8, QString()));
}

// Quotes, brackets and SQL fragments must come back exactly as typed, and the table must still be
// there with one row.
TEST_F(Admission, StoresEveryEntryAsTypedSpacesAndHostileTextIncluded)
{
    const Entries asTyped{"  Asha  ",
                          " ",
                          "O'Brien",
                          0,
                          "'; DROP TABLE student; --",
                          "\"quoted\"",
                          "[Course]",
                          "1'); DELETE FROM student; --",
                          "  "};
    fill(asTyped);
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(), (std::vector{test::savedStudent(1)}));
    EXPECT_EQ(students(), (Rows{row("1", asTyped)}));
}

TEST_F(Admission, AStoreFailureIsReportedWithNoSuccessAndTheEntriesKept)
{
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        store::FailureKind kind;
        QString description;
    } cases[] = {
        {"missing file", [this] { ASSERT_TRUE(std::filesystem::remove(records.file())); },
         store::FailureKind::MissingFile, "unable to open database file"},
        {"missing table", [this] { records.exec("DROP TABLE student"); }, store::FailureKind::MissingTable,
         "no such table: student"},
    };
    for (const Case& c : cases) {
        // The records file is made again before each case, so a file removed or a table dropped by
        // the last case does not carry over.
        upkeep::createRecordsFile(records.file());
        c.breakIt();
        fill(complete);
        boxes.clear();
        test::click(form, "Command1");
        EXPECT_EQ(boxes.boxes(), (std::vector{test::storeFailure("Error: ", c.kind, c.description, "Database Error")}))
            << c.what;
        // Even after a failure, no connection is open when the error box is shown.
        EXPECT_EQ(boxes.boxes().at(0).openConnections, 0) << c.what;
        EXPECT_EQ(entries(), typed(complete)) << c.what;
    }
}

TEST_F(Admission, AFileThatRefusesTheRowLeavesNoConnectionOpen)
{
    // setReadOnly returns false where the file system cannot make the file read-only, and then the
    // test is skipped.
    if (!records.setReadOnly(true))
        GTEST_SKIP() << "this file system cannot make the file read-only";
    fill(complete);
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(),
              (std::vector{test::storeFailure("Error: ", store::FailureKind::ReadOnly,
                                              "attempt to write a readonly database", "Database Error")}));
    EXPECT_EQ(db::Connection::openCount(), 0);
    EXPECT_EQ(entries(), typed(complete));
    // The file is made writable again before it is read for the final check.
    records.setReadOnly(false);
    EXPECT_TRUE(students().empty());
}

TEST_F(Admission, BackDiscardsTheTypingAndTheNextVisitStartsAfresh)
{
    fill(complete);
    // "Back" unloads the admission screen and shows the menu.
    test::click(form, "Command2");
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form5), nullptr);
    ASSERT_NE(gui::loadedScreen(gui::ScreenId::Form4), nullptr);
    EXPECT_TRUE(gui::loadedScreen(gui::ScreenId::Form4)->isVisible());
    // Pending events are let through before the screen is opened again.
    test::settle();

    // A new screen, not the one that was left, so none of the earlier typing remains.
    form = test::open<Form5>(gui::ScreenId::Form5);
    EXPECT_EQ(entries(), QStringList(8, QString()));
    EXPECT_EQ(combo()->count(), 2) << "one Male and one Female";
    EXPECT_EQ(combo()->findText("Male"), 0);
    EXPECT_EQ(combo()->findText("Female"), 1);
    EXPECT_EQ(combo()->currentIndex(), -1);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(students().empty());
}

} // namespace
