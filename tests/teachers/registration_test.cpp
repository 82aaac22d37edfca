// The teacher registration screen: what it takes as required, what it writes, what it clears,
// and how a records file that refuses the row is reported.
#include "Boxes.h"
#include "ScreenTest.h"

#include "db/Connection.h"
#include "gui/Screens.h"
#include "teachers/Form8.h"

#include <QComboBox>
#include <QLineEdit>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using test::box;
using test::Rows;

const char* const kEntries[] = {"Text1", "Text2", "Text3", "Text4", "Text5", "Text7"};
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

TEST_F(Registration, SavesTheRowThenEmptiesTheScreen)
{
    Form8* form = open();
    fill(form);

    test::click(form, "Command1");

    EXPECT_EQ(boxes.boxes(), std::vector{test::saved});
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

TEST_F(Registration, GenderAndExperienceMayBeLeftEmptyAndAreStoredAsEmptyText)
{
    Form8* form = open();
    fill(form, "Asha Rao", "", "");
    ASSERT_EQ(gender(form)->currentIndex(), -1);

    test::click(form, "Command1");

    EXPECT_EQ(boxes.boxes(), std::vector{test::saved});
    EXPECT_EQ(records.rows("SELECT Gender, Experience, typeof(Gender), typeof(Experience) FROM Teacher"),
              (Rows{{"", "", "text", "text"}}));
}

TEST_F(Registration, KeepsSpacesAndQuotesAsTyped)
{
    Form8* form = open();
    fill(form, "  D'Souza, \"Ann\"  ", "Male");
    test::type(form, "Text7", "   ");
    test::type(form, "Text4", "x'); DROP TABLE Teacher; --");

    test::click(form, "Command1");

    EXPECT_EQ(boxes.boxes(), std::vector{test::saved});
    EXPECT_EQ(records.rows("SELECT Name, Gender, Field, Address FROM Teacher"),
              (Rows{{"  D'Souza, \"Ann\"  ", "Male", "x'); DROP TABLE Teacher; --", "   "}}));
}

TEST_F(Registration, TheSameTeacherTwiceGivesTwoRows)
{
    Form8* form = open();
    for (int save = 0; save < 2; ++save) {
        fill(form);
        test::click(form, "Command1");
    }
    EXPECT_EQ(boxes.boxes().size(), 2u);
    const Rows rows = records.rows("SELECT ID, Name FROM Teacher ORDER BY ID");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0][0], rows[1][0]);
    EXPECT_EQ(rows[0][1], rows[1][1]);
}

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
    const char* what;
    std::function<bool(test::TempRecords&)> arrange;
    store::FailureKind kind;
    const char* description;
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.what;
}

class RefusedRegistration : public Registration, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedRegistration, IsReportedAndKeepsTheEntries)
{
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
