// The student records: admitting a student, changing one field of a student's row, and deleting
// a student by ID. Each action opens its own connection and has closed it again when it returns;
// a refusal by the records file is a db::Error carrying the file's description.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// What the admission screen takes, as typed: nothing is trimmed, and an entry left blank is
// stored as empty text.
struct NewStudent {
    std::string name;
    std::string fatherName;
    std::string motherName;
    std::string gender;
    std::string mobileNo;
    std::string emailId;
    std::string course;
    std::string duration;
    std::string address;
};

// A student already on the records whom a new one may be.
struct StudentMatch {
    std::int64_t id = 0;
    std::string name;
    std::string fatherName;
    std::string mobileNo;
};

// What an admission came to: the new row's ID, or the students already there whom the new one
// may be (and nothing added).
struct Admission {
    std::optional<std::int64_t> id;
    std::vector<StudentMatch> likelyDuplicates;
};

// Adds the student as a new row, with the ID the file gives it, unless a student is already there
// with the same name and father's name (spaces and letter case aside) or the same mobile number
// (spaces and hyphens aside), other than those in `accepted`: the ones the user has been shown and
// has said to admit the new student beside. A number with fewer than five digits, or one digit
// over and over, is taken for a stand-in for a number the office did not have, and matches
// nothing; so does a name of spaces only. The look-up and the new row are one write transaction,
// so that the same student admitted at the same moment on another computer is found, not missed.
Admission admitStudent(const NewStudent& student, const std::vector<std::int64_t>& accepted = {});

// Sets one field, named as the user typed it (whatever its letter case), of the student with
// that ID. A name the table has no field for fails with the file's "no such column" description;
// the ID can never be changed, whichever of its names is given. An ID no row has changes nothing
// and is no failure. `tell` hears whether a row had that ID once the change is in the file,
// while the connection is still open (no lock is held by then).
void updateStudentField(std::int64_t id, std::string_view field, const std::string& value,
                        const std::function<void(bool found)>& tell);

// Deletes the student with that ID into the student bin; false when no row has it (nothing is
// deleted then).
bool deleteStudent(std::int64_t id);

} // namespace store
