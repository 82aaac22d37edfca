#include "store/Teachers.h"

#include "db/Error.h"
#include "store/Rows.h"
#include "store/Schema.h"

#include <array>

namespace store {

void registerTeacher(const NewTeacher& teacher)
{
    const db::ActionName action("register teacher");
    // In the order of schema::teacherFields.
    const std::array<const std::string*, schema::teacherFields.size()> values{
        &teacher.name,  &teacher.gender,     &teacher.contactNo, &teacher.emailId,
        &teacher.field, &teacher.experience, &teacher.address};
    addRow(schema::teacherTable, schema::teacherFields, values);
}

bool deleteTeacher(std::int64_t id)
{
    const db::ActionName action("delete teacher");
    return deleteById({"teacher", schema::teacherBin, schema::createTeacherBin}, id) > 0;
}

} // namespace store
