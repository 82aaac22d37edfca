#include "store/Teachers.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "store/ConnectionStrings.h"
#include "store/Schema.h"

#include <array>

namespace store {

void registerTeacher(const NewTeacher& teacher)
{
    // In the order of schema::teacherFields.
    const std::array<const std::string*, schema::teacherFields.size()> values{
        &teacher.name,  &teacher.gender,     &teacher.contactNo, &teacher.emailId,
        &teacher.field, &teacher.experience, &teacher.address};

    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    db::Recordset teachers;
    teachers.Open("SELECT * FROM Teacher", connection, db::adOpenKeyset, db::adLockOptimistic);
    teachers.AddNew();
    for (std::size_t i = 0; i < values.size(); ++i)
        teachers.Fields().Item(schema::teacherFields[i]).Value = *values[i];
    teachers.Update();
    teachers.Close();
    connection.Close();
}

void deleteTeacher(std::int64_t id)
{
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    db::Command deletion;
    deletion.ActiveConnection = &connection;
    deletion.CommandText = "DELETE FROM teacher  WHERE ID=?";
    deletion.CommandType = db::adCmdText;
    deletion.Parameters().Append(id);
    deletion.Execute();
    connection.Close();
}

} // namespace store
