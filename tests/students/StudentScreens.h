// What the admission, update and deletion tests share: a records file holding three known
// students, a stand-in for the main menu that "Back" returns to, and ways to reach a screen and
// its controls.
#pragma once

#include "Boxes.h"
#include "ScreenTest.h"

#include "gui/Screens.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test {

// Every row of the student table, ID first, in ID order.
inline const char* const allStudents =
    "SELECT ID, Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, Duration, Address "
    "FROM student ORDER BY ID";

// ID entries and the row each names; nothing where the screen is to refuse the entry. 999 names
// no row.
struct IdEntry {
    const char* entry;
    std::optional<std::int64_t> id;
};
inline const std::vector<IdEntry> idEntries{
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"0", std::nullopt},
    {"-5", -5},
    {" 12 ", 12},
    {"007", 7},
    {"12abc", std::nullopt},
    {"1.5", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"12 OR 1=1", std::nullopt},
    {"+-12", std::nullopt},
    {"--12", std::nullopt},
    {"+ 12", std::nullopt},
    {"\t12", std::nullopt},
    {"12\n", std::nullopt},
    {" +12 ", 12},
    {"999", 999},
};

class StudentScreenTest : public ScreenTest {
protected:
    StudentScreenTest()
    {
        // The menu is its own screen; these tests only look at whether it is brought up.
        standIn(gui::ScreenId::Form4);
    }

    // Students 7, 12 and -5 (a row number below zero is a row number all the same).
    void addThreeStudents()
    {
        records.exec(
            "INSERT INTO student VALUES (7, 'Asha', 'Ravi', 'Meena', 'Female', '111', 'a@x', 'Art', '3', 'Pune');"
            "INSERT INTO student VALUES (12, 'Bilal', 'Omar', 'Sara', 'Male', '222', 'b@x', 'Law', '2', 'Agra');"
            "INSERT INTO student VALUES (-5, 'Chen', 'Wei', 'Lin', 'Male', '333', 'c@x', 'Math', '4', 'Goa')");
    }
    Rows students() const { return records.rows(allStudents); }
    // Back to the three students and nothing else.
    void resetStudents()
    {
        records.exec("DELETE FROM student");
        addThreeStudents();
    }

    static QString text(QWidget* screen, const char* name) { return control<QLineEdit>(screen, name)->text(); }
};

} // namespace test
