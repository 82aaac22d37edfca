/*
 * Registers a teacher by handing addRow the field values together with a check that runs on
 * addRow's connection. The check looks up teachers with a matching name or contact number and
 * lists every match the caller has not accepted. Deleting goes through deleteById with the teacher
 * bin and its creation statement.
 */
#include "store/Teachers.h"

#include "db/Error.h"
#include "db/Recordset.h"
#include "store/Rows.h"
#include "store/Schema.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace store {

Registration registerTeacher(const NewTeacher& teacher, const std::vector<std::int64_t>& accepted)
{
    const db::ActionName action("register teacher");
    // In the order of schema::teacherFields.
    const std::array<const std::string*, schema::teacherFields.size()> values{
        &teacher.name,  &teacher.gender,     &teacher.contactNo, &teacher.emailId,
        &teacher.field, &teacher.experience, &teacher.address};
    // The lambda captures registration by reference, so likelyDuplicates is filled during the
    // addRow call, before id is assigned.
    Registration registration;
    registration.id = addRow(
        schema::teacherTable, schema::teacherFields, values,
        [&](db::Connection& connection) {
            db::Recordset found;
            found.Open(schema::findLikelyTeachers, connection, db::adOpenStatic, db::adLockReadOnly,
                       {nameToMatch(teacher.name), numberToMatch(teacher.contactNo)});
            for (; !found.Eof(); found.MoveNext()) {
                const db::FieldList& row = found.Fields();
                const auto id = std::get<std::int64_t>(row.Item("ID").Value);
                // Matches already in accepted are skipped: with accepted {7}, row 7 is ignored and
                // row 9 is listed.
                if (std::find(accepted.begin(), accepted.end(), id) == accepted.end())
                    registration.likelyDuplicates.push_back(
                        {id, db::toText(row.Item("Name").Value), db::toText(row.Item("Contact_no").Value)});
            }
            // True only when every row found was one the caller accepted.
            return registration.likelyDuplicates.empty();
        },
        "register");
    return registration;
}

// The teacher table as the deletion's statement has always spelled it: a file without it names it
// so in its description.
constexpr std::string_view deletedFrom = "teacher";

bool deleteTeacher(std::int64_t id)
{
    const db::ActionName action("delete teacher");
    // A count of zero deleted rows gives false.
    return deleteById({deletedFrom, schema::teacherBin, schema::createTeacherBin}, id) > 0;
}

} // namespace store
