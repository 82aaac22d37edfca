// The list's two pieces under its screen, against a real records file: the rows and what is typed
// into them (StudentListModel), which tell what became of each row and show nothing themselves,
// and their sorting and finding (gui::ArrangedRows).
#include "TempRecords.h"

#include "gui/ArrangedRows.h"
#include "students/StudentListModel.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Readable failures: a text of Qt's as its text, not as its characters' bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Why = StudentListModel::NotWritten::Why;
using Then = StudentListModel::NotWritten::Then;

constexpr int NameColumn = 1;
constexpr int GenderColumn = 4;
constexpr int EmailColumn = 6;
constexpr int CourseColumn = 7;

// What a screen hears of a row not written, field by field.
struct Told {
    Why why;
    QString id;
    QStringList fields;
};

class ListRows : public ::testing::Test {
protected:
    // Loads the model and notes every row it tells of, answering each failure with `then`.
    void load()
    {
        QObject::connect(
            &model, &StudentListModel::notWritten, &model,
            [this](StudentListModel::NotWritten& outcome) {
                QStringList fields;
                for (const auto& field : outcome.fields)
                    fields << field.name + ": " + field.inFile + " / " + field.typed;
                told.push_back({outcome.why, outcome.id, fields});
                outcome.then = then;
                outcome.reason = "told by the screen";
            },
            Qt::DirectConnection);
        model.load();
        ASSERT_TRUE(model.isOpen());
    }
    void type(int row, int column, const QString& text) { ASSERT_TRUE(model.setData(model.index(row, column), text)); }
    // The first column of the rows as shown.
    static QStringList ids(const gui::ArrangedRows& shown)
    {
        QStringList all;
        for (int row = 0; row < shown.rowCount(); ++row)
            all << shown.index(row, 0).data().toString();
        return all;
    }

    test::TempRecords records;
    StudentListModel model;
    std::vector<Told> told;
    Then then = Then::Keep;
};

TEST_F(ListRows, SeveralFieldsChangedMeanwhileAreEachToldWithWhatTheFileHoldsAndWhatWasTyped)
{
    records.exec("INSERT INTO student (Name, Course) VALUES ('Ann', 'Art'), ('Bob', 'Law')");
    load();
    type(0, NameColumn, "Anne");
    type(0, CourseColumn, "Maths");
    type(0, GenderColumn, "Female");
    // Two of the three typed fields changed by someone else, the third not.
    records.exec("UPDATE student SET Name = 'Ana', Course = 'History' WHERE ID = 1");
    model.setCurrentRow(0);
    model.setCurrentRow(1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].why, Why::ChangedMeanwhile);
    EXPECT_EQ(told[0].id, "1");
    EXPECT_EQ(told[0].fields, (QStringList{"Name: Ana / Anne", "Gender:  / Female", "Course: History / Maths"}));
    EXPECT_EQ(model.index(0, NameColumn).data().toString(), "Ana") << "the row shows what the file holds";
    EXPECT_EQ(records.rows("SELECT Name, Gender, Course FROM student WHERE ID = 1"),
              (test::Rows{{"Ana", "<null>", "History"}}))
        << "nothing of the row written";
}

TEST_F(ListRows, ARowTheFileRefusesKeepsItsCellsWithTheReasonTheScreenGivesAndStopsOnlyWhenAsked)
{
    records.exec("INSERT INTO student (Name) VALUES ('Ann'), ('Bob'), ('Cid'); CREATE TRIGGER no_digits BEFORE "
                 "UPDATE OF Name ON student WHEN NEW.Name GLOB '*[0-9]*' BEGIN SELECT RAISE(ABORT, 'no digits'); END");
    load();
    type(0, NameColumn, "Ann2");
    type(2, NameColumn, "Cid2");
    EXPECT_FALSE(model.writeAll(StudentListModel::Rest::StopAtKept));
    ASSERT_EQ(told.size(), 1u) << "a row kept unsaved: the next is not tried";
    EXPECT_EQ(told[0].why, Why::Failed);
    EXPECT_EQ(model.index(0, NameColumn).data(Qt::ToolTipRole).toString(), "Not saved: told by the screen");
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "!");
    EXPECT_EQ(model.index(0, NameColumn).data().toString(), "Ann2");

    told.clear();
    EXPECT_FALSE(model.writeAll(StudentListModel::Rest::TryEvery));
    ASSERT_EQ(told.size(), 2u) << "nobody there to ask: every row is tried";
    EXPECT_EQ(told[1].id, "3");

    told.clear();
    then = Then::Drop;
    EXPECT_TRUE(model.writeAll());
    EXPECT_FALSE(model.holdsTyped());
    EXPECT_EQ(model.index(0, NameColumn).data().toString(), "Ann");
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "");
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (test::Rows{{"Ann"}, {"Bob"}, {"Cid"}}));
}

TEST_F(ListRows, SortingPutsNumbersBeforeTextsAndEmptyFieldsLastAndKeepsTiesInTheirOrder)
{
    records.exec("INSERT INTO student (Name, Mobile_no, Course) VALUES ('Ann', 'Flat 10', 'Law'), "
                 "('Bob', NULL, 'Art'), ('Cid', 42, 'Law'), ('Dee', 'Flat 9', 'Art'), ('Eve', '', 'Law'), "
                 "('Fay', 7.5, 'Art')");
    load();
    gui::ArrangedRows shown(&model);
    constexpr int MobileColumn = 5;
    shown.sort(MobileColumn, Qt::AscendingOrder);
    EXPECT_EQ(ids(shown), (QStringList{"6", "3", "4", "1", "2", "5"}));
    shown.sort(MobileColumn, Qt::DescendingOrder);
    EXPECT_EQ(ids(shown), (QStringList{"1", "4", "3", "6", "2", "5"})) << "empty fields last either way";
    // By Name, then by Course: the names stay in their order within each course.
    shown.sort(NameColumn, Qt::DescendingOrder);
    shown.sort(CourseColumn, Qt::AscendingOrder);
    EXPECT_EQ(ids(shown), (QStringList{"6", "4", "2", "5", "3", "1"}));
    // What is typed is sorted as typed.
    type(0, CourseColumn, "Accounts");
    shown.sort(CourseColumn, Qt::AscendingOrder);
    EXPECT_EQ(ids(shown).first(), "1");
}

TEST_F(ListRows, FindingSetsAccentsAsideWhereOnlyThatCanMatch)
{
    // No other field of these rows holds the plain letters: only the folding of accents finds them.
    records.exec("INSERT INTO student (Name, Email_id) VALUES ('Zoë Fernandes', 'zf@example.org'), "
                 "('ÉMILE Durand', 'ed@example.org'), ('Zora', 'zora@example.org')");
    load();
    gui::ArrangedRows shown(&model);
    const struct {
        QString text;
        QStringList ids;
    } cases[] = {
        {"zoe", {"1"}}, {"ZOË", {"1"}}, {"emile", {"2"}}, {"Émile", {"2"}}, {"zor", {"3"}},
    };
    for (const auto& c : cases) {
        shown.find(c.text);
        EXPECT_EQ(ids(shown), c.ids) << c.text.toStdString();
    }
    shown.endFind();
    EXPECT_EQ(shown.rowCount(), 3);
}

TEST_F(ListRows, FindingSeesWhatIsTypedBeforeAndAfterItBegins)
{
    records.exec("INSERT INTO student (Name, Email_id) VALUES ('Ann', 'a@example.org'), ('Bob', 'b@example.org'), "
                 "('Cid', 'c@example.org')");
    load();
    gui::ArrangedRows shown(&model);
    type(1, EmailColumn, "zoë@example.org");
    shown.find("zoe");
    EXPECT_EQ(ids(shown), (QStringList{"2"}));
    // Typed once the list is found: the next keystroke sees it, its accents and case set aside as
    // in the rows folded before, which stay as they were.
    type(2, NameColumn, "ZOË");
    shown.find("zoe");
    EXPECT_EQ(ids(shown), (QStringList{"2", "3"}));
    type(1, EmailColumn, "b@example.org");
    shown.find("zoe");
    EXPECT_EQ(ids(shown), (QStringList{"3"}));
    // Edits through the found rows reach their own student.
    ASSERT_TRUE(shown.setData(shown.index(0, CourseColumn), "Law"));
    EXPECT_EQ(model.index(2, CourseColumn).data().toString(), "Law");
}

} // namespace
