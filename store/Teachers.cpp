#include "store/Teachers.h"

#include "store/Rows.h"
#include "store/Schema.h"

#include <array>

namespace store {

void registerTeacher(const NewTeacher& teacher)
{
    // In the order of schema::teacherFields.
    const std::array<const std::string*, schema::teacherFields.size()> values{
        &teacher.name,  &teacher.gender,     &teacher.contactNo, &teacher.emailId,
        &teacher.field, &teacher.experience, &teacher.address};
    addRow("Teacher", schema::teacherFields, values);
}

bool deleteTeacher(std::int64_t id)
{
    return deleteById({"teacher", schema::teacherBin, schema::createTeacherBin}, id) > 0;
}

} // namespace store
