// The list's rows and their writing back, against a real records file, without a screen.
#include "Faults.h"
#include "TempRecords.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "store/StudentList.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using store::StudentList;
using test::Rows;

// After each test, TearDown checks db::Connection::openCount, so any test that leaves a connection
// open fails even if its own checks passed.
class StudentListStore : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(db::Connection::openCount(), 0) << "a connection was left open"; }

    // Gives the position of the named field in the list's fields. A name that is not there gives
    // fields.size(), one past the last.
    std::size_t field(const StudentList& list, std::string_view name)
    {
        const auto& fields = list.rows().fields();
        return static_cast<std::size_t>(std::find(fields.begin(), fields.end(), name) - fields.begin());
    }
    // Renders a NULL cell as "<null>" so that it differs from an empty text.
    std::string shown(const StudentList& list, std::size_t row, std::string_view name)
    {
        const store::Cell cell = list.rows().cell(row, field(list, name));
        return cell.kind == store::Stored::Null ? "<null>" : std::string(cell.text);
    }

    test::TempRecords records;
};

TEST_F(StudentListStore, HoldsEveryFieldAsReadNothingApartFromEmpty)
{
    records.exec("INSERT INTO student (Name, Father_name, Course) VALUES ('Ann', '', 'Zoë 山田'); "
                 "INSERT INTO student (Name) VALUES ('Bob')");
    StudentList list;
    list.open();
    EXPECT_TRUE(list.isOpen());
    ASSERT_EQ(list.rows().rowCount(), 2u);
    EXPECT_EQ(shown(list, 0, "ID"), "1");
    EXPECT_EQ(shown(list, 0, "Name"), "Ann");
    // Father_name was inserted as '' and reads as empty text; Mother_name was never given, so it
    // reads as NULL.
    EXPECT_EQ(shown(list, 0, "Father_name"), "");
    EXPECT_EQ(shown(list, 0, "Mother_name"), "<null>");
    EXPECT_EQ(shown(list, 0, "Course"), "Zoë 山田");
    EXPECT_EQ(shown(list, 1, "Name"), "Bob");
    EXPECT_EQ(shown(list, 1, "Address"), "<null>");
    list.close();
    // The rows are still readable after close(), so the list holds its own copy of what it read.
    EXPECT_EQ(shown(list, 1, "Name"), "Bob") << "the rows outlive the connection";
}

TEST_F(StudentListStore, AnEmptyFieldIsFoundByWhatItHeldAndOtherFieldsChangedMeanwhileAreKept)
{
    records.exec("INSERT INTO student (Name, Course) VALUES ('Ann', 'Art')");
    StudentList list;
    list.open();
    // Course is changed behind the list's back. The write below touches only Name and Gender, so
    // it is still Written, and the file keeps 'Law'.
    records.exec("UPDATE student SET Course = 'Law' WHERE ID = 1");
    EXPECT_EQ(list.write(0, {{field(list, "Name"), "Anne"}, {field(list, "Gender"), "Female"}}),
              StudentList::Outcome::Written);
    EXPECT_EQ(records.rows("SELECT Name, Gender, Course FROM student"), (Rows{{"Anne", "Female", "Law"}}));
    // After the write, the list's own row holds the written value.
    EXPECT_EQ(shown(list, 0, "Gender"), "Female");

    // The written values are what the next change of the same row is checked against.
    EXPECT_EQ(list.write(0, {{field(list, "Gender"), "F"}}), StudentList::Outcome::Written);
    // Gender is now checked against "Female", the value just written. If it were checked against
    // the NULL first read, this write would not match.
    EXPECT_EQ(records.rows("SELECT Gender FROM student"), (Rows{{"F"}}));
    list.close();
}

TEST_F(StudentListStore, ReadsATableOfAnyShape)
{
    // One table without a rowid and one view over another table. Each must be read the same way as
    // the usual student table.
    const std::string tables[] = {
        "CREATE TABLE student (ID INTEGER PRIMARY KEY, Name TEXT) WITHOUT ROWID",
        "CREATE TABLE students_elsewhere (ID INTEGER PRIMARY KEY, Name TEXT); CREATE VIEW student AS SELECT * FROM "
        "students_elsewhere",
    };
    for (const std::string& table : tables) {
        records.exec("DROP TABLE student; " + table);
        // A view takes no inserts here, so the rows go into the table under it.
        const std::string into = table.find("VIEW") != std::string::npos ? "students_elsewhere" : "student";
        records.exec("INSERT INTO " + into + " VALUES (3, 'Ann'), (7, 'Bob')");
        StudentList list;
        list.open();
        ASSERT_EQ(list.rows().rowCount(), 2u) << table;
        EXPECT_EQ(shown(list, 1, "Name"), "Bob") << table;
        list.close();
    }
}

TEST_F(StudentListStore, TheIdIsNeverChanged)
{
    records.exec("INSERT INTO student (Name) VALUES ('Ann')");
    StudentList list;
    list.open();
    try {
        // The ID and the Name are in one write. The whole write is refused, and the check below
        // shows that Name stays 'Ann' too.
        list.write(0, {{field(list, "ID"), "7"}, {field(list, "Name"), "Anne"}});
        ADD_FAILURE() << "the ID change was taken";
    } catch (const db::Error& error) {
        EXPECT_STREQ(error.what(), "the ID of a student is given by the records file and cannot be changed");
    }
    EXPECT_EQ(records.rows("SELECT ID, Name FROM student"), (Rows{{"1", "Ann"}}));
}

// A file another tool wrote: fields without a type, holding numbers, binary data and bytes that
// are not UTF-8 beside text, and IDs far apart.
class StoredValues : public StudentListStore {
protected:
    StoredValues()
    {
        // Replaces the table with untyped fields. AUTOINCREMENT makes Cid's ID one above the
        // largest so far: 9000000000000000000 + 1 = 9000000000000000001, as expected below.
        records.exec(
            "DROP TABLE student; CREATE TABLE student (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name, Course, "
            "Duration, Mobile_no, Address, Gender, Email_id);"
            "INSERT INTO student VALUES (-5, CAST(X'4AE972F46D65' AS TEXT), 42, 2.5, 1.0, X'00FF10', NULL, '');"
            "INSERT INTO student VALUES (9000000000000000000, 'Bob', -7, 1e300, 0.1, 'x', 'M', 'b@c');"
            "INSERT INTO student (Name) VALUES ('Cid')");
    }
    static store::Cell cellOf(const StudentList& list, std::size_t row, std::size_t field)
    {
        return list.rows().cell(row, field);
    }
};

TEST_F(StoredValues, EachValueIsHeldAsTheFileStoresIt)
{
    StudentList list;
    list.open();
    ASSERT_EQ(list.rows().rowCount(), 3u);
    // blobSize defaults to 0, so only the binary cell sets it. The text of a binary cell is
    // expected empty.
    struct Expected {
        std::size_t row, field;
        store::Stored kind;
        std::string text;
        std::size_t blobSize = 0;
    } expected[] = {
        {0, 0, store::Stored::Integer, "-5"},
        {0, 1, store::Stored::Text, "J\xe9r\xf4me"},
        {0, 2, store::Stored::Integer, "42"},
        {0, 3, store::Stored::Real, "2.5"},
        {0, 4, store::Stored::Real, "1.0"},
        {0, 5, store::Stored::Blob, "", 3},
        {0, 6, store::Stored::Null, ""},
        {0, 7, store::Stored::Text, ""},
        {1, 0, store::Stored::Integer, "9000000000000000000"},
        {1, 2, store::Stored::Integer, "-7"},
        {1, 3, store::Stored::Real, "1e+300"},
        {1, 4, store::Stored::Real, "0.1"},
        {1, 5, store::Stored::Text, "x"},
        {2, 0, store::Stored::Integer, "9000000000000000001"},
        {2, 1, store::Stored::Text, "Cid"},
        {2, 7, store::Stored::Null, ""},
    };
    // Each cell's kind, text and size are checked. For example, 1.0 stays "1.0" rather than "1",
    // and 1e300 reads as "1e+300".
    for (const Expected& e : expected) {
        const store::Cell cell = cellOf(list, e.row, e.field);
        EXPECT_EQ(cell.kind, e.kind) << e.row << "," << e.field;
        EXPECT_EQ(cell.text, e.text) << e.row << "," << e.field;
        EXPECT_EQ(cell.blobSize, e.blobSize) << e.row << "," << e.field;
    }
    list.close();
}

TEST_F(StoredValues, AChangedFieldIsFoundByItsValueAsStoredAndWrittenAsText)
{
    // The file's bytes are taken before any write, so the end of the test can show that the file
    // on disk was changed.
    const std::string before = test::fileBytes(records.file());
    StudentList list;
    list.open();
    // Name (not UTF-8), Course (integer), Duration and Mobile_no (reals), Gender (NULL), Email_id
    // (empty text): each found as it is stored.
    EXPECT_EQ(list.write(0, {{1, "Jérôme"}, {2, "43"}, {3, "2.75"}, {4, "one"}, {6, "F"}, {7, "a@b"}}),
              StudentList::Outcome::Written);
    // typeof shows that the integer Course and the real Duration are now text. hex(Address) shows
    // that the binary field beside them was left alone.
    EXPECT_EQ(records.rows("SELECT Name, typeof(Course), Course, typeof(Duration), Mobile_no, Gender, Email_id, "
                           "hex(Address) FROM student WHERE ID = -5"),
              (Rows{{"Jérôme", "text", "43", "text", "one", "F", "a@b", "00FF10"}}));
    // The reals 1e300 and 0.1 must be matched against their stored values. If they were matched
    // against rounded text, the row would not be found.
    EXPECT_EQ(list.write(1, {{3, "big"}, {4, "small"}}), StudentList::Outcome::Written) << "1e300 and 0.1 exactly";

    try {
        // A binary field cannot be written. The error is thrown, and the check below shows that
        // Address keeps its bytes.
        list.write(0, {{5, "text over binary"}});
        ADD_FAILURE() << "binary data was overwritten";
    } catch (const db::Error& error) {
        EXPECT_STREQ(error.what(), "the field holds binary data, which the list cannot change");
    }
    EXPECT_EQ(records.rows("SELECT hex(Address) FROM student WHERE ID = -5"), (Rows{{"00FF10"}}));

    // The same digits stored as text are not the number that was read.
    records.exec("UPDATE student SET Course = '-7' WHERE Name = 'Bob'");
    // The list read -7 as an integer, and the file now holds the text '-7', so the row is not
    // matched. The list then reloads the row, so the same write succeeds next time.
    EXPECT_EQ(list.write(1, {{2, "8"}}), StudentList::Outcome::ChangedMeanwhile);
    EXPECT_EQ(cellOf(list, 1, 2).kind, store::Stored::Text) << "the row now holds what the file holds";
    EXPECT_EQ(list.write(1, {{2, "8"}}), StudentList::Outcome::Written);
    list.close();
    EXPECT_NE(test::fileBytes(records.file()), before);
}

} // namespace
