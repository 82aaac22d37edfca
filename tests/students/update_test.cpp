// The student update screen: which entries it refuses, the one field of the one row it changes,
// the field name as a name and never as SQL, the ID that can never change, failures reported
// with the store's description, and "Back".
#include "StudentScreens.h"

#include "db/Connection.h"
#include "students/Form6.h"
#include "upkeep/Setup.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>

namespace {

using gui::BoxKind;
using test::box;
using test::Rows;

using test::incomplete;
using test::updated;
using Kind = store::FailureKind;

// Builds the box an update failure is expected to show by passing the prefix "Error: ", the
// failure kind, the store's description and the title "Error" to test::storeFailure.
test::Box updateFailure(Kind kind, const QString& description)
{
    return test::storeFailure("Error: ", kind, description, "Error");
}

class Update : public test::StudentScreenTest {
protected:
    Form6* form = nullptr;

    void SetUp() override
    {
        addThreeStudents();
        form = test::open<Form6>(gui::ScreenId::Form6);
    }

    QComboBox* combo() { return test::control<QComboBox>(form, "Combo1"); }
    void typeField(const QString& field)
    {
        QLineEdit* edit = combo()->lineEdit();
        edit->selectAll();
        edit->del();
        // Typed key by key, so the combo's text is whatever was typed, including names that are
        // not among its items.
        QTest::keyClicks(edit, field);
    }
    // Enters the three entries, the field name typed, and presses "Update".
    void update(const QString& id, const QString& field, const QString& value)
    {
        test::type(form, "Text1", id);
        typeField(field);
        test::type(form, "Text2", value);
        boxes.clear();
        test::click(form, "Command1");
    }
    // The rows as they were, with one field of one row set.
    static Rows withField(Rows rows, std::int64_t id, std::size_t column, const std::string& value)
    {
        for (auto& row : rows)
            if (row.at(0) == std::to_string(id))
                row.at(column) = value;
        return rows;
    }
    // Column 0 holds the ID, so a field's column is its place in the combo's list plus one: Name
    // is first, giving 1, and Course is seventh, giving 7.
    static constexpr std::size_t nameColumn = 1, courseColumn = 7;
};

TEST_F(Update, OpensWithTheNineFieldNamesUnderTheTextCombo1AndTheFocusInTheIdEntry)
{
    EXPECT_EQ(form->windowTitle(), "Form6");
    EXPECT_EQ(form->focusWidget(), test::control<QLineEdit>(form, "Text1"));
    EXPECT_TRUE(combo()->isEditable());
    // The combo starts showing the text "Combo1", which is none of its nine items.
    EXPECT_EQ(combo()->currentText(), "Combo1");
    QStringList names;
    for (int i = 0; i < combo()->count(); ++i)
        names << combo()->itemText(i);
    EXPECT_EQ(names,
              (QStringList{"Name", "Father_name", "Mother_name", "Gender", "Mobile_no", "Email_id", "Course",
                           "Duration", "Address"}));
    EXPECT_EQ(test::control<QLabel>(form, "Label3")->text(), "New Data  -");
}

TEST_F(Update, ChangesTheChosenFieldOfThatRowToTheTrimmedValueWhileTheConnectionIsOpen)
{
    const Rows before = students();
    // The ID is found despite its spaces, and the value is stored trimmed as "Physics".
    test::type(form, "Text1", " 12 ");
    combo()->setCurrentIndex(combo()->findText("Course"));
    test::type(form, "Text2", "  Physics  ");
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(), (std::vector{updated}));
    EXPECT_EQ(boxes.boxes().at(0).openConnections, 1) << "the box shows before the connection closes";
    EXPECT_EQ(students(), withField(before, 12, courseColumn, "Physics"));
    EXPECT_EQ(text(form, "Text1"), " 12 ") << "the entries are never cleared";
    EXPECT_EQ(combo()->currentText(), "Course");
    EXPECT_EQ(text(form, "Text2"), "  Physics  ");

    // Pressing again with the same entries stores the same value and still reports success.
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(), (std::vector{updated, updated}));
    EXPECT_EQ(students(), withField(before, 12, courseColumn, "Physics"));
    EXPECT_EQ(db::Connection::openCount(), 0);
}

TEST_F(Update, AFieldNameTypedInOtherLetterCaseNamesThatField)
{
    const Rows before = students();
    update("7", "course", "Music");
    EXPECT_EQ(boxes.boxes(), (std::vector{updated}));
    EXPECT_EQ(students(), withField(before, 7, courseColumn, "Music"));
}

TEST_F(Update, AMissingFieldNameOrValueGetsTheWarningAndTouchesNothing)
{
    // An empty field name, an empty value and a value of blanks each get the warning. Zero open
    // connections shows the check runs before any connection opens.
    const Rows before = students();
    struct Case {
        QString field, value;
    } cases[] = {{"", "Music"}, {"Course", ""}, {"Course", "   "}};
    for (const Case& c : cases) {
        update("12", c.field, c.value);
        EXPECT_EQ(boxes.boxes(), (std::vector{incomplete})) << c.field.toStdString() << "/" << c.value.toStdString();
        EXPECT_EQ(boxes.boxes().at(0).openConnections, 0);
        EXPECT_EQ(text(form, "Text2"), c.value) << "the entries stay";
    }
    EXPECT_EQ(students(), before);
}

TEST_F(Update, AnIdEntryChangesExactlyTheRowItNamesOrGetsTheWarning)
{
    for (const test::IdEntry& c : test::idEntries) {
        resetStudents();
        const Rows before = students();
        update(c.entry, "Course", "Music");
        if (c.id && withField(before, *c.id, courseColumn, "Music") != before) {
            EXPECT_EQ(boxes.boxes(), (std::vector{updated})) << '"' << c.entry << '"';
            EXPECT_EQ(students(), withField(before, *c.id, courseColumn, "Music")) << '"' << c.entry << '"';
        } else if (c.id) {
            EXPECT_EQ(boxes.boxes(),
                      (std::vector{box(QString("No student has ID %1.").arg(*c.id), BoxKind::Warning, "Not Found")}))
                << '"' << c.entry << '"';
            EXPECT_EQ(students(), before) << '"' << c.entry << '"';
        } else {
            // Unlike the deletion screen, an entry that yields no ID gets the incomplete warning
            // here, not enterId.
            EXPECT_EQ(boxes.boxes(), (std::vector{incomplete})) << '"' << c.entry << '"';
            EXPECT_EQ(students(), before) << '"' << c.entry << '"';
        }
    }
}

TEST_F(Update, TheUntouchedCombo1IsNoFieldAndFailsWithTheStoresDescription)
{
    const Rows before = students();
    test::type(form, "Text1", "12");
    test::type(form, "Text2", "Music");
    test::click(form, "Command1");
    // The untouched combo's text "Combo1" is passed on as a field name, and the store's own
    // description is shown. The text stays in the combo.
    EXPECT_EQ(boxes.boxes(), (std::vector{updateFailure(Kind::UnknownField, "no such column: Combo1")}));
    EXPECT_EQ(db::Connection::openCount(), 0);
    EXPECT_EQ(students(), before);
    EXPECT_EQ(combo()->currentText(), "Combo1");
}

TEST_F(Update, QuotesBracketsAndSqlInTheValueAreStoredAsTheyAre)
{
    // Each value, even one shaped like SQL, must land verbatim in the Name field of row 12 and
    // change nothing else.
    for (const char* value :
         {"O'Brien", "x'; DROP TABLE student; --", "]", "\"", "' WHERE ID = 7 --", "1); DELETE FROM student"}) {
        resetStudents();
        const Rows before = students();
        update("12", "Name", value);
        EXPECT_EQ(boxes.boxes(), (std::vector{updated})) << value;
        EXPECT_EQ(students(), withField(before, 12, nameColumn, value)) << value;
    }
}

TEST_F(Update, AFieldNameHoldingQuotesBracketsOrSqlNamesNoFieldAndChangesNothing)
{
    const Rows before = students();
    // Each name fails as a single unknown column with the name quoted whole. " Name" shows the
    // field name is not trimmed, unlike the ID and the value.
    for (const char* field : {"Name\"", "Name]", "Name'", "[Name]", "Name\" = 'x', \"Course", "Name = 'x' --",
                              "Name = 'x'; DROP TABLE student; --", " Name"}) {
        update("12", field, "Music");
        EXPECT_EQ(boxes.boxes(), (std::vector{updateFailure(Kind::UnknownField, QString("no such column: ") + field)}))
            << field;
        EXPECT_EQ(students(), before) << field;
    }
}

TEST_F(Update, TheIdCanNeverBeChangedWhicheverNameItGoesBy)
{
    const Rows before = students();
    // Every spelling and letter case of the ID or its row-id aliases is refused before the table
    // changes.
    for (const char* field : {"ID", "id", "rowid", "ROWID", "oid", "OID", "_rowid_", "_RowID_"}) {
        update("12", field, "99");
        EXPECT_EQ(boxes.boxes(), (std::vector{updateFailure(Kind::Refused, "ID cannot be changed")})) << field;
        EXPECT_EQ(students(), before) << field;
    }
}

TEST_F(Update, AStoreFailureShowsItsDescriptionAndTheNextPressTriesAgain)
{
    const Rows before = students();
    // With the file gone the open fails with MissingFile, and no connection stays open.
    ASSERT_TRUE(std::filesystem::remove(records.file()));
    update("12", "Course", "Music");
    EXPECT_EQ(boxes.boxes(), (std::vector{updateFailure(Kind::MissingFile, "unable to open database file")}));
    EXPECT_EQ(db::Connection::openCount(), 0);

    // The file is made again and refilled with the same three rows, so before still describes it.
    // The press reuses the entries the failure left in place.
    upkeep::createRecordsFile(records.file());
    addThreeStudents();
    boxes.clear();
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes(), (std::vector{updated}));
    EXPECT_EQ(students(), withField(before, 12, courseColumn, "Music"));

    records.exec("DROP TABLE student");
    update("12", "Course", "Music");
    // The description comes from the store, so its "Student" spelling is checked as shown.
    EXPECT_EQ(boxes.boxes(), (std::vector{updateFailure(Kind::MissingTable, "no such table: Student")}));
    EXPECT_EQ(db::Connection::openCount(), 0);
    EXPECT_EQ(text(form, "Text1"), "12");
}

TEST_F(Update, AReadOnlyFileRefusesTheChange)
{
    const Rows before = students();
    // The test is skipped where the file system cannot make the file read-only.
    if (!records.setReadOnly(true))
        GTEST_SKIP() << "this file system cannot make the file read-only";
    update("12", "Course", "Music");
    EXPECT_EQ(boxes.boxes(), (std::vector{updateFailure(Kind::ReadOnly, "attempt to write a readonly database")}));
    EXPECT_EQ(db::Connection::openCount(), 0);
    // Write access comes back before the rows are read for the comparison.
    records.setReadOnly(false);
    EXPECT_EQ(students(), before);
}

TEST_F(Update, BackDiscardsTheEntriesAndTheNextVisitStartsAtCombo1)
{
    // Back follows a successful update, so the check that the entries are cleared does not depend
    // on an empty screen.
    update("12", "Course", "Music");
    test::click(form, "Command2");
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form6), nullptr);
    ASSERT_NE(gui::loadedScreen(gui::ScreenId::Form4), nullptr);
    test::settle();

    form = test::open<Form6>(gui::ScreenId::Form6);
    EXPECT_EQ(text(form, "Text1"), "");
    EXPECT_EQ(text(form, "Text2"), "");
    EXPECT_EQ(combo()->currentText(), "Combo1");
    // Reopening must not add the nine names a second time.
    EXPECT_EQ(combo()->count(), 9) << "the nine names once each";
}

} // namespace
