// The teacher registration screen: what it takes as required, what it writes and the ID it says,
// the question before a likely duplicate, what it clears, and how a records file that refuses the
// row is reported.
#include "Boxes.h"
#include "ScreenTest.h"

#include "db/Connection.h"
#include "gui/Screens.h"
#include "store/Schema.h"
#include "store/Teachers.h"
#include "teachers/Form8.h"

#include <QComboBox>
#include <QLineEdit>

#include <array>
#include <filesystem>
#include <functional>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using test::box;
using test::Rows;

// The six text entries in use; Text5 holds the experience and Text7 the address. No Text6 exists,
// and the first test checks that.
const char* const kEntries[] = {"Text1", "Text2", "Text3", "Text4", "Text5", "Text7"};
// The columns in the order fill enters them, with rows sorted by ID so they come in save order.
const char* const kSelectTeachers =
    "SELECT Name, Gender, Contact_no, Email_id, Field, Experience, Address FROM Teacher ORDER BY ID";

class Registration : public test::ScreenTest {
protected:
    Registration()
    {
        // The main menu belongs to another folder; a plain screen in its slot shows where "Back"
        // leads.
        standIn(gui::ScreenId::Form4);
    }

    Form8* open() { return test::open<Form8>(gui::ScreenId::Form8); }
    QComboBox* gender(Form8* form) { return test::control<QComboBox>(form, "Combo1"); }
    QString text(Form8* form, const char* name) { return test::control<QLineEdit>(form, name)->text(); }

    // Fills every entry; gender is chosen as the user would, from the list.
    void fill(Form8* form, const QString& name = "Asha Rao", const QString& genderChoice = "Female",
              const QString& experience = "12 years")
    {
        test::type(form, "Text1", name);
        test::type(form, "Text2", "9876543210");
        test::type(form, "Text3", "asha@school.in");
        test::type(form, "Text4", "Physics");
        test::type(form, "Text5", experience);
        test::type(form, "Text7", "4 Lake Road");
        gender(form)->setCurrentIndex(gender(form)->findText(genderChoice));
    }
};

// The gender list opens with nothing chosen. The focus walk starts at Text1 and follows the focus
// chain, which is a ring, around to Text1 again. It collects the widgets that take Tab focus and
// drops those without a name, so Combo1 must come second and the two buttons last.
TEST_F(Registration, OpensWithTheGenderListAndTheFocusOnFullName)
{
    Form8* form = open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Form8");
    QComboBox* list = gender(form);
    EXPECT_FALSE(list->isEditable()) << "no other text than the two choices";
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), "Male");
    EXPECT_EQ(list->itemText(1), "Female");
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->currentText(), "");
    EXPECT_EQ(form->findChild<QWidget*>("Text6"), nullptr);
    EXPECT_EQ(form->findChild<QWidget*>("Label8"), nullptr);
    for (const char* name : kEntries)
        EXPECT_EQ(test::control<QLineEdit>(form, name)->maxLength(), 2147483647) << name;

    EXPECT_EQ(form->focusWidget(), form->findChild<QWidget*>("Text1"));
    QStringList order;
    QWidget* w = form->findChild<QWidget*>("Text1");
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != form->findChild<QWidget*>("Text1"));
    order.removeAll("");
    EXPECT_EQ(order,
              QStringList({"Text1", "Combo1", "Text2", "Text3", "Text4", "Text5", "Text7", "Command1", "Command2"}));
}

// Each of the five required entries left empty, and all of them: the warning, no row, and every
// entry as it was.
class RequiredEntry : public Registration, public ::testing::WithParamInterface<std::vector<std::string>> {};

// Fills every entry, then empties the ones the case names and notes the texts it leaves behind.
// Saving must give only the all-fields warning, with no connection open and no row written, and it
// must keep every entry and the gender as they were.
TEST_P(RequiredEntry, MissingGivesTheWarningAndWritesNothing)
{
    Form8* form = open();
    fill(form);
    for (const std::string& name : GetParam())
        test::type(form, name.c_str(), "");
    std::map<QString, QString> before;
    for (const char* name : kEntries)
        before[name] = text(form, name);

    test::click(form, "Command1");

    EXPECT_EQ(boxes.boxes(), std::vector{test::allFields});
    EXPECT_EQ(boxes.boxes().front().openConnections, 0) << "no database work before the warning";
    EXPECT_TRUE(records.rows("SELECT * FROM Teacher").empty());
    for (const char* name : kEntries)
        EXPECT_EQ(text(form, name), before[name]) << name;
    EXPECT_EQ(gender(form)->currentText(), "Female");
}

// Text5, the experience, is not among the single cases because it may be left empty; the last case
// empties all six entries. The case name joins the entry names, for example
// "Text1Text2Text3Text4Text5Text7".
INSTANTIATE_TEST_SUITE_P(Required, RequiredEntry,
                         ::testing::Values(std::vector<std::string>{"Text1"}, std::vector<std::string>{"Text2"},
                                           std::vector<std::string>{"Text3"}, std::vector<std::string>{"Text4"},
                                           std::vector<std::string>{"Text7"},
                                           std::vector<std::string>{"Text1", "Text2", "Text3", "Text4", "Text5",
                                                                    "Text7"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                             std::string name;
                             for (const std::string& entry : info.param)
                                 name += entry;
                             return name;
                         });

// The first row of an empty table gets ID 1, which the success box names. After saving, every
// entry is empty and no gender is chosen, though the list keeps both items. A second click
// therefore meets the all-fields warning and adds no second row.
TEST_F(Registration, SavesTheRowThenEmptiesTheScreen)
{
    Form8* form = open();
    fill(form);

    test::click(form, "Command1");

    EXPECT_EQ(boxes.boxes(), std::vector{test::savedTeacher(1)});
    EXPECT_EQ(boxes.boxes().front().openConnections, 0) << "the connection is closed before the box";
    EXPECT_EQ(records.rows(kSelectTeachers),
              (Rows{{"Asha Rao", "Female", "9876543210", "asha@school.in", "Physics", "12 years", "4 Lake Road"}}));
    for (const char* name : kEntries)
        EXPECT_EQ(text(form, name), "") << name;
    EXPECT_EQ(gender(form)->currentIndex(), -1);
    EXPECT_EQ(gender(form)->count(), 2) << "clearing the choice keeps the list";
    EXPECT_EQ(db::Connection::openCount(), 0);

    boxes.clear();
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(), std::vector{test::allFields});
    EXPECT_EQ(records.rows("SELECT * FROM Teacher").size(), 1u);
}

// An empty gender and an empty experience are stored as empty text, not NULL, which typeof
// confirms.
TEST_F(Registration, GenderAndExperienceMayBeLeftEmptyAndAreStoredAsEmptyText)
{
    Form8* form = open();
    fill(form, "Asha Rao", "", "");
    ASSERT_EQ(gender(form)->currentIndex(), -1);

    test::click(form, "Command1");

    EXPECT_EQ(boxes.boxes(), std::vector{test::savedTeacher(1)});
    EXPECT_EQ(records.rows("SELECT Gender, Experience, typeof(Gender), typeof(Experience) FROM Teacher"),
              (Rows{{"", "", "text", "text"}}));
}

// Surrounding spaces, quotes and an entry of spaces alone are stored exactly as typed. The Field
// text holding SQL is stored as text, and the SELECT still finding the table shows that nothing
// was run from it.
TEST_F(Registration, KeepsSpacesAndQuotesAsTyped)
{
    Form8* form = open();
    fill(form, "  D'Souza, \"Ann\"  ", "Male");
    test::type(form, "Text7", "   ");
    test::type(form, "Text4", "x'); DROP TABLE Teacher; --");

    test::click(form, "Command1");

    EXPECT_EQ(boxes.boxes(), std::vector{test::savedTeacher(1)});
    EXPECT_EQ(records.rows("SELECT Name, Gender, Field, Address FROM Teacher"),
              (Rows{{"  D'Souza, \"Ann\"  ", "Male", "x'); DROP TABLE Teacher; --", "   "}}));
}

// A teacher already there, Asha Rao on 98765 43210, and one whose number stands in for one the
// office did not have.
class LikelyDuplicateTeacher : public Registration {
protected:
    // SetUp runs after the fixture's constructor, so these two rows go into the records file the
    // fixture has already made.
    void SetUp() override
    {
        records.exec("INSERT INTO Teacher (ID, Name, Contact_no) VALUES (7, 'Asha Rao', '98765 43210'), "
                     "(8, 'Old One', '0')");
    }
};

// The question expected whenever a new entry matches teacher 7.
const QString askedAboutAsha = "A teacher with the same name or the same mobile number is already on the records:\n"
                               "\nTeacher ID: 7, Asha Rao, mobile number 98765 43210"
                               "\n\nSave this teacher as well? No saves nothing and leaves what you typed.";

// A name matches regardless of case and of extra spaces, but not with an added word. A mobile
// number matches without its spaces or hyphens, but not when a digit differs. "0" matches nobody,
// though teacher 8 holds "0". The same screen is used for every case.
TEST_F(LikelyDuplicateTeacher, SameNameOrSameMobileAsksNamingTheTeacherAndNoSavesNothing)
{
    struct Case {
        QString name, mobile;
        bool asked;
    } cases[] = {
        {"Asha Rao", "11111 22222", true}, {" asha  RAO", "11111 22222", true},     {"Nita Sen", "9876543210", true},
        {"Nita Sen", "98765-43210", true}, {"Asha Rao Iyer", "11111 22222", false}, {"Nita Sen", "98765 43219", false},
        {"Nita Sen", "0", false},
    };
    Form8* form = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " / " + c.mobile.toStdString());
        fill(form, c.name);
        test::type(form, "Text2", c.mobile);
        boxes.clear();
        test::click(form, "Command1");
        // A case that is not asked saves at once and adds a third row. That row is deleted so the
        // next case starts from the same two rows.
        if (!c.asked) {
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].prompt.section(u'\n', 0, 0), "Success");
            EXPECT_EQ(records.rows("SELECT count(*) FROM Teacher"), (Rows{{"3"}}));
            records.exec("DELETE FROM Teacher WHERE ID > 8");
            continue;
        }
        // Under the default answer, the question is the only box and nothing is written. What was
        // typed stays on the screen.
        ASSERT_EQ(boxes.boxes().size(), 1u) << "No: nothing follows the question";
        EXPECT_EQ(boxes.boxes()[0], box(askedAboutAsha, gui::BoxKind::Warning, "Possible Duplicate"));
        EXPECT_EQ(boxes.boxes()[0].choices, (QList<gui::BoxChoice>{gui::BoxChoice::Yes, gui::BoxChoice::No}));
        EXPECT_EQ(boxes.boxes()[0].openConnections, 0) << "nothing held open while the user decides";
        EXPECT_EQ(records.rows("SELECT count(*) FROM Teacher"), (Rows{{"2"}}));
        EXPECT_EQ(text(form, "Text1"), c.name);
        EXPECT_EQ(text(form, "Text2"), c.mobile);
        EXPECT_EQ(gender(form)->currentText(), "Female");
    }
}

// Answering with the first choice, Yes, saves the teacher as the next ID, 9, after 7 and 8. The
// success box names that ID and the screen is emptied.
TEST_F(LikelyDuplicateTeacher, YesSavesTheTeacherAllTheSameAndSaysItsId)
{
    boxes.answer = [](const test::Box& box) { return box.choices.first(); };
    Form8* form = open();
    fill(form);
    test::type(form, "Text2", "98765 43210");
    test::click(form, "Command1");
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0], box(askedAboutAsha, gui::BoxKind::Warning, "Possible Duplicate"));
    EXPECT_EQ(boxes.boxes()[1], test::savedTeacher(9));
    EXPECT_EQ(records.rows("SELECT ID, Name FROM Teacher ORDER BY ID"),
              (Rows{{"7", "Asha Rao"}, {"8", "Old One"}, {"9", "Asha Rao"}}));
    EXPECT_EQ(text(form, "Text1"), "");
}

// Two copies registering the same teacher at once: one row, the other copy told of it.
TEST_F(LikelyDuplicateTeacher, TwoCopiesRegisteringTheSameTeacherAtOnceAddOneRow)
{
    // Thirty rounds give the race repeated chances to show. The latch releases both threads
    // together, and each calls store::registerTeacher directly, without the screen. The contact is
    // empty, so the two copies can only meet on the name. Each thread writes only its own slot of
    // outcomes, and that array is read only after join.
    for (int round = 0; round < 30; ++round) {
        const store::NewTeacher teacher{"Twin " + std::to_string(round), "", "", "t@x", "Art", "", "Goa"};
        std::latch start(2);
        std::array<store::Registration, 2> outcomes;
        auto registerOne = [&](std::size_t copy) {
            start.arrive_and_wait();
            outcomes[copy] = store::registerTeacher(teacher);
        };
        std::thread other(registerOne, 1);
        registerOne(0);
        other.join();
        EXPECT_EQ(records.rows("SELECT count(*) FROM Teacher WHERE Name = '" + teacher.name + "'"), (Rows{{"1"}}))
            << "round " << round;
        // Exactly one copy gets an ID; the other comes back without one.
        EXPECT_NE(outcomes[0].id.has_value(), outcomes[1].id.has_value());
    }
}

// The last column of each EXPLAIN QUERY PLAN row is its detail text. The look-up must name both
// indexes, and no step may scan a table.
TEST_F(LikelyDuplicateTeacher, TheLookUpUsesTheIndexes)
{
    std::string plan;
    for (const std::vector<std::string>& step :
         records.rows("EXPLAIN QUERY PLAN " + std::string(store::schema::findLikelyTeachers)))
        plan += step.back() + "\n";
    EXPECT_NE(plan.find("USING INDEX teacher_name_key"), std::string::npos) << plan;
    EXPECT_NE(plan.find("USING INDEX teacher_contact_key"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
}

// Back unloads the form without writing the filled entries. After the pending deletion runs, the
// reopened screen has empty entries and the gender list holds each choice once, with none chosen;
// programEnds must still read 0.
TEST_F(Registration, BackUnloadsItAndTheNextVisitStartsAfresh)
{
    Form8* form = open();
    fill(form);

    test::click(form, "Command2");

    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form8), nullptr);
    ASSERT_NE(gui::loadedScreen(gui::ScreenId::Form4), nullptr);
    EXPECT_TRUE(gui::loadedScreen(gui::ScreenId::Form4)->isVisible());
    EXPECT_TRUE(records.rows("SELECT * FROM Teacher").empty());

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Form8* again = open();
    ASSERT_NE(again, nullptr);
    for (const char* name : kEntries)
        EXPECT_EQ(text(again, name), "") << name;
    QComboBox* list = gender(again);
    ASSERT_EQ(list->count(), 2) << "Male and Female once each";
    EXPECT_EQ(list->itemText(0), "Male");
    EXPECT_EQ(list->itemText(1), "Female");
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(programEnds, 0);
}

// A records file that refuses the row: its description in the error box, no success box, the
// entries kept for another try, and no connection left open.
struct Refusal {
    // Names the case in test names and failure messages.
    const char* what;
    // Prepares the records file to refuse the row, and returns false when it cannot.
    std::function<bool(test::TempRecords&)> arrange;
    store::FailureKind kind;
    // The database message the error box must carry.
    const char* description;
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.what;
}

class RefusedRegistration : public Registration, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedRegistration, IsReportedAndKeepsTheEntries)
{
    // Only the read-only case can return false here.
    if (!GetParam().arrange(records))
        GTEST_SKIP() << "this file system cannot make the file read-only";
    Form8* form = open();
    fill(form);

    test::click(form, "Command1");

    EXPECT_EQ(boxes.boxes(),
              std::vector{test::storeFailure("Error: ", GetParam().kind, GetParam().description, "Database Error")});
    EXPECT_EQ(db::Connection::openCount(), 0);
    EXPECT_EQ(text(form, "Text1"), "Asha Rao");
    EXPECT_EQ(text(form, "Text7"), "4 Lake Road");
    EXPECT_EQ(gender(form)->currentText(), "Female");
    EXPECT_NE(gui::loadedScreen(gui::ScreenId::Form8), nullptr);
}

// The descriptions are SQLite's own messages for each refusal. The read-only case is skipped
// wherever setReadOnly cannot take effect.
INSTANTIATE_TEST_SUITE_P(Failures, RefusedRegistration,
                         ::testing::Values(Refusal{"MissingFile",
                                                   [](test::TempRecords& r) {
                                                       std::filesystem::remove(r.file());
                                                       return true;
                                                   },
                                                   store::FailureKind::MissingFile, "unable to open database file"},
                                           Refusal{"MissingTable",
                                                   [](test::TempRecords& r) {
                                                       r.exec("DROP TABLE Teacher");
                                                       return true;
                                                   },
                                                   store::FailureKind::MissingTable, "no such table: Teacher"},
                                           Refusal{
                                               "ReadOnlyFile", [](test::TempRecords& r) { return r.setReadOnly(true); },
                                               store::FailureKind::ReadOnly, "attempt to write a readonly database"}),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });

} // namespace
