#include "store/Teachers.h"

#include "db/Error.h"
#include "store/Rows.h"
#include "store/Schema.h"

#include <array>
#include <string_view>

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

// The teacher table as the deletion's statement has always spelled it: a file without it names it
// so in its description.
constexpr std::string_view deletedFrom = "teacher";

bool deleteTeacher(std::int64_t id)
{
    const db::ActionName action("delete teacher");
    return deleteById({deletedFrom, schema::teacherBin, schema::createTeacherBin}, id) > 0;
}

} // namespace store
