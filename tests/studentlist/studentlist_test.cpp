// The list's rows and their writing back, against a real records file, without a screen.
#include "TempRecords.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "store/StudentList.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using store::StudentList;
using test::Rows;

class StudentListStore : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(db::Connection::openCount(), 0) << "a connection was left open"; }

    std::size_t field(const StudentList& list, std::string_view name)
    {
        const auto& fields = list.rows().fields();
        return static_cast<std::size_t>(std::find(fields.begin(), fields.end(), name) - fields.begin());
    }
    std::string shown(const StudentList& list, std::size_t row, std::string_view name)
    {
        return std::string(list.rows().value(row, field(list, name)).value_or("<null>"));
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
    EXPECT_EQ(shown(list, 0, "Father_name"), "");
    EXPECT_EQ(shown(list, 0, "Mother_name"), "<null>");
    EXPECT_EQ(shown(list, 0, "Course"), "Zoë 山田");
    EXPECT_EQ(shown(list, 1, "Name"), "Bob");
    EXPECT_EQ(shown(list, 1, "Address"), "<null>");
    list.close();
    EXPECT_EQ(shown(list, 1, "Name"), "Bob") << "the rows outlive the connection";
}

TEST_F(StudentListStore, AnEmptyFieldIsFoundByWhatItHeldAndOtherFieldsChangedMeanwhileAreKept)
{
    records.exec("INSERT INTO student (Name, Course) VALUES ('Ann', 'Art')");
    StudentList list;
    list.open();
    records.exec("UPDATE student SET Course = 'Law' WHERE ID = 1");
    EXPECT_EQ(list.write(0, {{field(list, "Name"), "Anne"}, {field(list, "Gender"), "Female"}}),
              StudentList::Outcome::Written);
    EXPECT_EQ(records.rows("SELECT Name, Gender, Course FROM student"), (Rows{{"Anne", "Female", "Law"}}));
    EXPECT_EQ(shown(list, 0, "Gender"), "Female");

    // The written values are what the next change of the same row is checked against.
    EXPECT_EQ(list.write(0, {{field(list, "Gender"), "F"}}), StudentList::Outcome::Written);
    EXPECT_EQ(records.rows("SELECT Gender FROM student"), (Rows{{"F"}}));
    list.close();
}

TEST_F(StudentListStore, TheIdIsNeverChanged)
{
    records.exec("INSERT INTO student (Name) VALUES ('Ann')");
    StudentList list;
    list.open();
    try {
        list.write(0, {{field(list, "ID"), "7"}, {field(list, "Name"), "Anne"}});
        ADD_FAILURE() << "the ID change was taken";
    } catch (const db::Error& error) {
        EXPECT_STREQ(error.what(), "the ID of a student is given by the records file and cannot be changed");
    }
    EXPECT_EQ(records.rows("SELECT ID, Name FROM student"), (Rows{{"1", "Ann"}}));
}

} // namespace
