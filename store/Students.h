// The student records: admitting a student, changing one field of a student's row, and deleting
// a student by ID. Each action opens its own connection and has closed it again when it returns;
// a refusal by the records file is a db::Error carrying the file's description.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// Adds the student as a new row; the file gives it its ID. Nothing looks for an existing row, so
// admitting the same student twice gives two rows.
void admitStudent(const NewStudent& student);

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
