// The teacher records: registering a teacher and deleting one by ID. Each action opens its own
// connection and has closed it again when it returns; a refusal by the records file is a
// db::Error carrying the file's description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// A teacher already on the records whom a new one may be.
struct TeacherMatch {
    std::int64_t id = 0;
    std::string name;
    std::string contactNo;
};

// What a registration came to: the new row's ID, or the teachers already there whom the new one
// may be (and nothing added).
struct Registration {
    std::optional<std::int64_t> id;
    std::vector<TeacherMatch> likelyDuplicates;
};

// Adds the teacher as a new row, with the ID the file gives it, unless a teacher is already there
// with the same name (spaces and letter case aside) or the same mobile number (spaces and hyphens
// aside), other than those in `accepted`: the ones the user has been shown and has said to
// register the new teacher beside. A school has few enough teachers that one full name rarely
// belongs to two of them, so the name alone counts, where a student's needs the father's name
// too. Stand-ins for a number match nothing, as at admission. The look-up and the new row are one
// write transaction.
Registration registerTeacher(const NewTeacher& teacher, const std::vector<std::int64_t>& accepted = {});

// Deletes the teacher with that ID into the teacher bin; false when no row has it (nothing is
// deleted then).
bool deleteTeacher(std::int64_t id);

} // namespace store
