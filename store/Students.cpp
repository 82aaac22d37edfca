#include "store/Students.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Recordset.h"
#include "db/Statement.h"
#include "store/ConnectionStrings.h"
#include "store/History.h"
#include "store/Rows.h"
#include "store/Schema.h"

#include <algorithm>
#include <array>

namespace store {

namespace {

// SQLite lets every rowid table's row number be written through these names, quoted or not,
// even where the table has no column of that name; "ID" is that number in the student table.
bool namesRowNumber(std::string_view field)
{
    static constexpr std::array<std::string_view, 4> names{"ID", "rowid", "oid", "_rowid_"};
    return std::any_of(names.begin(), names.end(),
                       [field](std::string_view name) { return db::sameName(name, field); });
}

bool isStudentField(std::string_view field)
{
    return std::any_of(schema::studentFields.begin(), schema::studentFields.end(),
                       [field](std::string_view name) { return db::sameName(name, field); });
}

} // namespace

Admission admitStudent(const NewStudent& student, const std::vector<std::int64_t>& accepted)
{
    const db::ActionName action("admit student");
    // In the order of schema::studentFields.
    const std::array<const std::string*, schema::studentFields.size()> values{
        &student.name,    &student.fatherName, &student.motherName, &student.gender, &student.mobileNo,
        &student.emailId, &student.course,     &student.duration,   &student.address};
    Admission admission;
    admission.id = addRow(
        schema::studentTable, schema::studentFields, values,
        [&](db::Connection& connection) {
            db::Recordset found;
            found.Open(schema::findLikelyStudents, connection, db::adOpenStatic, db::adLockReadOnly,
                       {nameToMatch(student.name), student.fatherName, numberToMatch(student.mobileNo)});
            for (; !found.Eof(); found.MoveNext()) {
                const db::FieldList& row = found.Fields();
                const auto id = std::get<std::int64_t>(row.Item("ID").Value);
                if (std::find(accepted.begin(), accepted.end(), id) == accepted.end())
                    admission.likelyDuplicates.push_back({id, db::toText(row.Item("Name").Value),
                                                          db::toText(row.Item("Father_name").Value),
                                                          db::toText(row.Item("Mobile_no").Value)});
            }
            return admission.likelyDuplicates.empty();
        },
        "admit");
    return admission;
}

void updateStudentField(std::int64_t id, std::string_view field, const std::string& value,
                        const std::function<void(bool found)>& tell)
{
    const db::ActionName action("update student");
    if (namesRowNumber(field))
        throw db::Error(db::ErrorKind::Refused, "ID cannot be changed");
    db::Connection connection;
    connection.ConnectionString = ConnectionStringPlain;
    connection.Open();
    // The old value is read, the new one written and the change recorded as one unit.
    db::Transaction transaction(connection);
    const bool history = keepsHistory(connection);
    // The field as the table names it, for the history; the user's own spelling otherwise, so
    // that a name the table lacks fails with the file's own description.
    std::string name(field);
    bool known = false;
    for (const std::string& column : connection.fields(schema::studentTable))
        if (db::sameName(column, field)) {
            name = column;
            known = true;
        }
    bool found = false;
    try {
        std::optional<db::Value> old;
        // Only a field the table has is read: SQLite takes an unknown name in double quotes for
        // a text in a SELECT, where the UPDATE below fails with "no such column".
        if (history && known) {
            db::Statement reader(connection, "SELECT " + db::quoteIdentifier(name) + " FROM Student WHERE ID = ?");
            reader.bindAll({id});
            if (reader.step())
                old = reader.view(0).kind == db::Stored::Blob ? db::Value() : reader.column(0);
        }
        db::Command command;
        command.ActiveConnection = &connection;
        command.CommandText = "UPDATE Student SET " + db::quoteIdentifier(name) + " = ? WHERE ID = ?";
        command.Parameters().Append(value);
        command.Parameters().Append(id);
        // A value set to what it already held still counts as a row found; it changes nothing,
        // so the history has nothing to tell of it.
        found = command.Execute() > 0;
        if (found && old && *old != db::Value(value))
            writeChange(connection,
                        {.action = "update",
                         .table = schema::studentTable,
                         .rowId = id,
                         .field = name,
                         .oldValue = encodeValue(*old),
                         .newValue = encodeValue(value)},
                        utcNow());
    } catch (db::Error& error) {
        // A name that is none of the table's fields as the program knows them is the user's.
        error.setQuotesEntry(!isStudentField(field));
        throw;
    }
    transaction.commit();
    tell(found);
    connection.Close();
}

bool deleteStudent(std::int64_t id)
{
    const db::ActionName action("delete student");
    return deleteById({schema::studentTable, schema::studentBin, schema::createStudentBin}, id) > 0;
}

} // namespace store
