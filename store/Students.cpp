#include "store/Students.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Recordset.h"
#include "db/Statement.h"
#include "store/ConnectionStrings.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace store {

namespace {

// SQLite lets every rowid table's row number be written through these names, quoted or not,
// even where the table has no column of that name; "ID" is that number in the student table.
bool namesRowNumber(std::string_view field)
{
    static constexpr std::array<std::string_view, 4> names{"ID", "rowid", "oid", "_rowid_"};
    return std::any_of(names.begin(), names.end(), [field](std::string_view name) {
        return std::equal(name.begin(), name.end(), field.begin(), field.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    });
}

} // namespace

void admitStudent(const NewStudent& student)
{
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    db::Recordset rows;
    rows.Open("SELECT * FROM student", connection, db::adOpenKeyset, db::adLockOptimistic);
    rows.AddNew();
    rows.Fields().Item("Name").Value = student.name;
    rows.Fields().Item("Father_name").Value = student.fatherName;
    rows.Fields().Item("Mother_name").Value = student.motherName;
    rows.Fields().Item("Gender").Value = student.gender;
    rows.Fields().Item("Mobile_no").Value = student.mobileNo;
    rows.Fields().Item("Email_id").Value = student.emailId;
    rows.Fields().Item("Course").Value = student.course;
    rows.Fields().Item("Duration").Value = student.duration;
    rows.Fields().Item("Address").Value = student.address;
    rows.Update();
    rows.Close();
    connection.Close();
}

void updateStudentField(std::int64_t id, std::string_view field, const std::string& value,
                        const std::function<void()>& changed)
{
    if (namesRowNumber(field))
        throw db::Error("ID cannot be changed", SQLITE_CONSTRAINT);
    db::Connection connection;
    connection.ConnectionString = ConnectionStringPlain;
    connection.Open();
    db::Command command;
    command.ActiveConnection = &connection;
    command.CommandText = "UPDATE Student SET " + db::quoteIdentifier(field) + " = ? WHERE ID = ?";
    command.Parameters().Append(value);
    command.Parameters().Append(id);
    command.Execute();
    changed();
    connection.Close();
}

void deleteStudent(std::int64_t id)
{
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    db::Command command;
    command.ActiveConnection = &connection;
    command.CommandText = "DELETE FROM student  WHERE ID=?";
    command.CommandType = db::adCmdText;
    command.Parameters().Append(id);
    command.Execute();
    connection.Close();
}

} // namespace store
