// The student deletion screen: which entries it refuses, the one row it deletes, the order of
// closing and telling, store failures, and "Back".
#include "StudentScreens.h"

#include "db/Connection.h"
#include "students/Form9.h"

#include <QGuiApplication>
#include <QLabel>

#include <filesystem>

namespace {

using gui::BoxKind;
using test::box;
using test::Rows;

// The box expected when an entry yields no ID at all, bound by reference to the shared
// test::noStudentId so this suite expects exactly the box the others do.
const test::Box& enterId = test::noStudentId;

class Deletion : public test::StudentScreenTest {
protected:
    Form9* form = nullptr;

    void SetUp() override
    {
        // The three students go in before the screen opens, so every test starts with the same
        // three rows.
        addThreeStudents();
        form = test::open<Form9>(gui::ScreenId::Form9);
    }
    // Types the entry, then clears the recorded boxes so that only the boxes shown by this press
    // of "Command1" are compared.
    void remove(const QString& id)
    {
        test::type(form, "Text1", id);
        boxes.clear();
        test::click(form, "Command1");
    }
    static Rows without(Rows rows, std::int64_t id)
    {
        std::erase_if(rows, [id](const auto& row) { return row.at(0) == std::to_string(id); });
        return rows;
    }
    // No icon, and the application title for want of one of its own.
    static test::Box success() { return test::deleted(); }
};

TEST_F(Deletion, OpensWithTheFocusInTheIdEntry)
{
    EXPECT_EQ(form->windowTitle(), "Form9");
    EXPECT_EQ(form->focusWidget(), test::control<QLineEdit>(form, "Text1"));
    EXPECT_EQ(test::control<QLabel>(form, "Label1")->text(), "   Delete Student Record");
    EXPECT_EQ(test::control<QLabel>(form, "Label7")->text(), " ID. of Student:-");
}

TEST_F(Deletion, DeletesTheRowAfterClosingTheConnectionThenEmptiesTheEntry)
{
    const Rows before = students();
    remove("12");
    EXPECT_EQ(boxes.boxes(), (std::vector{success()}));
    EXPECT_FALSE(success().title.isEmpty());
    // Zero open connections at the moment the box showed means the deletion closed its connection
    // before telling the user.
    EXPECT_EQ(boxes.boxes().at(0).openConnections, 0) << "the connection is closed before the box";
    EXPECT_EQ(students(), without(before, 12));
    EXPECT_EQ(text(form, "Text1"), "");

    // The row is gone now, so the same entry must get the not-found warning and leave the table as
    // the first deletion left it.
    remove("12");
    EXPECT_EQ(boxes.boxes(), (std::vector{box("No student has ID 12.", BoxKind::Warning, "Not Found")}))
        << "the same ID again: nothing to delete";
    EXPECT_EQ(boxes.boxes().at(0).openConnections, 0);
    EXPECT_EQ(students(), without(before, 12));
    EXPECT_EQ(text(form, "Text1"), "12") << "the entry stays to be mended";
}

TEST_F(Deletion, AnIdEntryDeletesExactlyTheRowItNamesOrGetsTheWarning)
{
    for (const test::IdEntry& c : test::idEntries) {
        // Each entry starts from the three rows again, so an earlier case's deletion cannot change
        // what a later one finds.
        resetStudents();
        const Rows before = students();
        remove(c.entry);
        // Success is expected only when the entry parsed to an ID and a row with that ID exists.
        if (c.id && without(before, *c.id) != before) {
            EXPECT_EQ(boxes.boxes(), (std::vector{success()})) << '"' << c.entry << '"';
            EXPECT_EQ(students(), without(before, *c.id)) << '"' << c.entry << '"';
            EXPECT_EQ(text(form, "Text1"), "") << '"' << c.entry << '"';
        } else {
            // An ID with no row gets the not-found warning naming it; an entry that parses to no
            // ID gets enterId.
            const test::Box told =
                c.id ? box(QString("No student has ID %1.").arg(*c.id), BoxKind::Warning, "Not Found") : enterId;
            EXPECT_EQ(boxes.boxes(), (std::vector{told})) << '"' << c.entry << '"';
            EXPECT_EQ(students(), before) << '"' << c.entry << '"';
            EXPECT_EQ(text(form, "Text1"), c.entry) << "the entry stays as typed";
        }
    }
}

TEST_F(Deletion, AStoreFailureIsReportedWithNoSuccessAndTheEntryKept)
{
    records.exec("DROP TABLE student");
    remove("12");
    EXPECT_EQ(boxes.boxes(), (std::vector{box("Error: no such table: student", BoxKind::Error, "Database Error")}));
    EXPECT_EQ(boxes.boxes().at(0).openConnections, 0);
    EXPECT_EQ(text(form, "Text1"), "12");

    // Asserted, because the second half is meaningful only once the file is really gone.
    ASSERT_TRUE(std::filesystem::remove(records.file()));
    remove("12");
    EXPECT_EQ(boxes.boxes(),
              (std::vector{box("Error: unable to open database file", BoxKind::Error, "Database Error")}));
    EXPECT_EQ(boxes.boxes().at(0).openConnections, 0);
    EXPECT_EQ(text(form, "Text1"), "12");
}

TEST_F(Deletion, BackDiscardsTheEntryAndTheNextVisitStartsEmpty)
{
    test::type(form, "Text1", "12");
    // "Command2" unloads this screen and loads Form4; settle lets the pending deletions run before
    // the screen is opened again.
    test::click(form, "Command2");
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form9), nullptr);
    ASSERT_NE(gui::loadedScreen(gui::ScreenId::Form4), nullptr);
    test::settle();

    form = test::open<Form9>(gui::ScreenId::Form9);
    EXPECT_EQ(text(form, "Text1"), "");
    EXPECT_EQ(students().size(), 3u) << "nothing deleted";
}

} // namespace
