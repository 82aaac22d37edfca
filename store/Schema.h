// The tables and fields of the records file, spelled as the screens write them. Names match
// whatever their letter case, so "Student" and "student" are the same table.
#pragma once

#include <array>
#include <string_view>

namespace store::schema {

// The tables as the setup makes them.
inline constexpr std::string_view usersTable = "users";
inline constexpr std::string_view studentTable = "student";
inline constexpr std::string_view teacherTable = "Teacher";
inline constexpr std::array<std::string_view, 3> recordsTables{usersTable, studentTable, teacherTable};

// The student fields a user can change, in the order the update screen offers them.
inline constexpr std::array<std::string_view, 9> studentFields{
    "Name", "Father_name", "Mother_name", "Gender", "Mobile_no", "Email_id", "Course", "Duration", "Address"};

// The teacher fields, in the order registration sets them.
inline constexpr std::array<std::string_view, 7> teacherFields{"Name",  "Gender",     "Contact_no", "Email_id",
                                                               "Field", "Experience", "Address"};

// The setup program's tables. User names match whatever their letter case. AUTOINCREMENT keeps
// a deleted row's ID from ever being given out again.
inline constexpr std::string_view createUsers =
    "CREATE TABLE IF NOT EXISTS users (Username TEXT COLLATE NOCASE, Password TEXT)";
inline constexpr std::string_view createStudent =
    "CREATE TABLE IF NOT EXISTS student (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Father_name TEXT, "
    "Mother_name TEXT, Gender TEXT, Mobile_no TEXT, Email_id TEXT, Course TEXT, Duration TEXT, Address TEXT)";
inline constexpr std::string_view createTeacher =
    "CREATE TABLE IF NOT EXISTS Teacher (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Gender TEXT, "
    "Contact_no TEXT, Email_id TEXT, Field TEXT, Experience TEXT, Address TEXT)";

// What the look-up for a student or teacher already on the records compares: names with spaces
// and letter case (A to Z) aside, numbers with spaces and hyphens aside. The indexes hold these
// expressions and the look-ups below write them alike, so that SQLite finds the rows through the
// indexes rather than reading the whole table. Only SQLite's own functions and collation, so that
// any copy of SQLite can write the tables.
inline constexpr std::string_view createStudentNameKey =
    "CREATE INDEX IF NOT EXISTS student_name_key ON student (replace(Name, ' ', '') COLLATE NOCASE, "
    "replace(Father_name, ' ', '') COLLATE NOCASE)";
inline constexpr std::string_view createStudentMobileKey =
    "CREATE INDEX IF NOT EXISTS student_mobile_key ON student (replace(replace(Mobile_no, ' ', ''), '-', ''))";
inline constexpr std::string_view createTeacherNameKey =
    "CREATE INDEX IF NOT EXISTS teacher_name_key ON Teacher (replace(Name, ' ', '') COLLATE NOCASE)";
inline constexpr std::string_view createTeacherContactKey =
    "CREATE INDEX IF NOT EXISTS teacher_contact_key ON Teacher (replace(replace(Contact_no, ' ', ''), '-', ''))";

// The students with the same name and father's name as ?1 and ?2, or the same mobile number as ?3
// (a NULL leaves that half out), lowest ID first.
inline constexpr std::string_view findLikelyStudents =
    "SELECT ID, Name, Father_name, Mobile_no FROM student WHERE (replace(Name, ' ', '') = replace(?1, ' ', '') "
    "COLLATE NOCASE AND replace(Father_name, ' ', '') = replace(?2, ' ', '') COLLATE NOCASE) OR "
    "replace(replace(Mobile_no, ' ', ''), '-', '') = replace(replace(?3, ' ', ''), '-', '') ORDER BY ID";
// The teachers with the same name as ?1 or the same mobile number as ?2, lowest ID first.
inline constexpr std::string_view findLikelyTeachers =
    "SELECT ID, Name, Contact_no FROM Teacher WHERE replace(Name, ' ', '') = replace(?1, ' ', '') COLLATE NOCASE "
    "OR replace(replace(Contact_no, ' ', ''), '-', '') = replace(replace(?2, ' ', ''), '-', '') ORDER BY ID";

// The deletion bins: every deleted row, whole and with its ID, and when it went (UTC,
// "YYYY-MM-DD HH:MM:SS"). The ID is no key here: a row put back and deleted again is in the bin
// twice.
inline constexpr std::string_view studentBin = "student_bin";
inline constexpr std::string_view teacherBin = "Teacher_bin";
inline constexpr std::string_view deletedAt = "Deleted_at";
// The ID that names a row, in every table but users.
inline constexpr std::string_view idField = "ID";
inline constexpr std::string_view createStudentBin =
    "CREATE TABLE IF NOT EXISTS student_bin (ID INTEGER, Name TEXT, Father_name TEXT, Mother_name TEXT, "
    "Gender TEXT, Mobile_no TEXT, Email_id TEXT, Course TEXT, Duration TEXT, Address TEXT, Deleted_at TEXT)";
inline constexpr std::string_view createTeacherBin =
    "CREATE TABLE IF NOT EXISTS Teacher_bin (ID INTEGER, Name TEXT, Gender TEXT, Contact_no TEXT, Email_id TEXT, "
    "Field TEXT, Experience TEXT, Address TEXT, Deleted_at TEXT)";

} // namespace store::schema
