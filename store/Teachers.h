// The teacher records: registering a teacher and deleting one by ID. Each action opens its own
// connection and has closed it again when it returns; a refusal by the records file is a
// db::Error carrying the file's description.
#pragma once

#include <cstdint>
#include <string>

namespace store {

// What the registration screen takes, as typed: nothing is trimmed, and an entry left blank is
// stored as empty text.
struct NewTeacher {
    std::string name;
    std::string gender;
    std::string contactNo;
    std::string emailId;
    std::string field;
    std::string experience;
    std::string address;
};

// Adds the teacher as a new row; the file gives it its ID. Nothing looks for an existing row,
// so registering the same teacher twice gives two rows.
void registerTeacher(const NewTeacher& teacher);

// Deletes the teacher with that ID into the teacher bin; false when no row has it (nothing is
// deleted then).
bool deleteTeacher(std::int64_t id);

} // namespace store
