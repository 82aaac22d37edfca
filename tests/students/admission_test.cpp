// The student admission screen: the required entries, the row it adds exactly as typed, the
// order of closing and telling, store failures, and "Back".
#include "StudentScreens.h"

#include "db/Connection.h"
#include "students/Form5.h"
#include "upkeep/Setup.h"

#include <QComboBox>
#include <QLabel>

#include <filesystem>
#include <functional>

namespace {

using gui::BoxKind;
using test::box;
using test::Rows;

// The nine entries in the order the row's fields take them (gender: the chosen item, or -1).
struct Entries {
    QString name, father, mother;
    int gender;
    QString mobile, email, course, duration, address;
};

const Entries complete{"Asha Rao", "Ravi", "Meena", 1, "98765", "asha@mail", "Art", "3", "Pune"};

class Admission : public test::StudentScreenTest {
protected:
    Form5* form = nullptr;

    void SetUp() override { form = test::open<Form5>(gui::ScreenId::Form5); }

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
        QString Entries::*entry;
    } cases[] = {
        {"full name", &Entries::name}, {"mobile", &Entries::mobile},   {"email", &Entries::email},
        {"course", &Entries::course},  {"address", &Entries::address},
    };
    for (const Case& c : cases) {
        Entries e = complete;
        e.*c.entry = "";
        fill(e);
        boxes.clear();
        test::click(form, "Command1");
        EXPECT_EQ(boxes.boxes(), (std::vector{test::allFields})) << c.what;
        EXPECT_EQ(boxes.boxes().at(0).openConnections, 0) << c.what;
        EXPECT_EQ(entries(), typed(e)) << c.what << ": the entries stay as typed";
    }

    fill({"", "", "", -1, "", "", "", "", ""});
    boxes.clear();
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(), (std::vector{test::allFields}));
    EXPECT_TRUE(students().empty());
}

TEST_F(Admission, AddsOneRowWithTheNineEntriesThenEmptiesTheBoxesButKeepsTheGender)
{
    fill(complete);
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(), (std::vector{test::saved}));
    EXPECT_EQ(boxes.boxes().at(0).openConnections, 0) << "the connection is closed before the box";
    EXPECT_EQ(students(), (Rows{row("1", complete)}));
    EXPECT_EQ(entries(), QStringList(8, QString()));
    EXPECT_EQ(combo()->currentText(), "Female");

    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes().back(), test::allFields) << "the emptied boxes are missing again";

    // Only the required ones, no gender: the other four get empty text, not nothing.
    const Entries required{"Bilal", "", "", -1, "222", "b@x", "Law", "", "Agra"};
    fill(required);
    test::click(form, "Command1");
    fill(required);
    test::click(form, "Command1");
    EXPECT_EQ(students(), (Rows{row("1", complete), row("2", required), row("3", required)}))
        << "the same details twice are two rows";
}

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
    EXPECT_EQ(boxes.boxes(), (std::vector{test::saved}));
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
        upkeep::createRecordsFile(records.file());
        c.breakIt();
        fill(complete);
        boxes.clear();
        test::click(form, "Command1");
        EXPECT_EQ(boxes.boxes(), (std::vector{test::storeFailure("Error: ", c.kind, c.description, "Database Error")}))
            << c.what;
        EXPECT_EQ(boxes.boxes().at(0).openConnections, 0) << c.what;
        EXPECT_EQ(entries(), typed(complete)) << c.what;
    }
}

TEST_F(Admission, AFileThatRefusesTheRowLeavesNoConnectionOpen)
{
    if (!records.setReadOnly(true))
        GTEST_SKIP() << "this file system cannot make the file read-only";
    fill(complete);
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(),
              (std::vector{test::storeFailure("Error: ", store::FailureKind::ReadOnly,
                                              "attempt to write a readonly database", "Database Error")}));
    EXPECT_EQ(db::Connection::openCount(), 0);
    EXPECT_EQ(entries(), typed(complete));
    records.setReadOnly(false);
    EXPECT_TRUE(students().empty());
}

TEST_F(Admission, BackDiscardsTheTypingAndTheNextVisitStartsAfresh)
{
    fill(complete);
    test::click(form, "Command2");
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form5), nullptr);
    ASSERT_NE(gui::loadedScreen(gui::ScreenId::Form4), nullptr);
    EXPECT_TRUE(gui::loadedScreen(gui::ScreenId::Form4)->isVisible());
    test::settle();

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
