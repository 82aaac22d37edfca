// The records on a PostgreSQL server: the program's SQL as the server takes it, the provider's
// answers through the same db::Connection as the file's, and its failures in the layer's kinds.
#include "PgServer.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Recordset.h"
#include "db/Statement.h"
#include "db/pg/Sql.h"
#include "store/History.h"
#include "store/Schema.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using db::ErrorKind;

// Runs the action and returns the kind of the db::Error it throws. Any other exception passes
// through to the test. If nothing is thrown, a non-fatal failure is recorded and Other is
// returned, so an expectation of any other kind fails too.
db::ErrorKind kindOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const db::Error& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no failure";
    return ErrorKind::Other;
}

// Prepares the SQL, binds the values in order, and steps to the end. Each row becomes a vector
// holding every column. The default empty list binds nothing, and a query with no rows gives an
// empty outer vector.
std::vector<std::vector<db::Value>> rowsOf(db::Connection& connection, const std::string& sql,
                                           const std::vector<db::Value>& values = {})
{
    db::Statement statement(connection, sql);
    statement.bindAll(values);
    std::vector<std::vector<db::Value>> rows;
    while (statement.step()) {
        rows.emplace_back();
        for (int i = 0; i < statement.columnCount(); ++i)
            rows.back().push_back(statement.column(i));
    }
    return rows;
}

TEST(ServerSql, NamesAreTheRecordsOwnWhateverTheirCaseAndNothingElseIsTouched)
{
    // Keys are the lower-case forms and values the server's spelling. The first case shows the
    // lookup ignores case: ID and name become "ID" and "Name". Identifiers absent from the map are
    // left as written, and only quoted ones such as "Other" keep their quotes.
    const db::pg::Spellings names{
        {"id", "ID"}, {"name", "Name"}, {"teacher", "Teacher"}, {"father_name", "Father_name"}};
    struct Case {
        std::string sql;
        std::string server;
        // The number of server parameters translate reports for the statement.
        int parameters;
    } cases[] = {
        {"SELECT ID, name FROM Teacher WHERE ID = ?", R"(SELECT "ID", "Name" FROM "Teacher" WHERE "ID" = $1)", 1},
        {R"(SELECT "id", "NAME", "Other" FROM "teacher")", R"(SELECT "ID", "Name", "Other" FROM "Teacher")", 0},
        // Text in quotes is a value, whatever it holds.
        {"SELECT 'Name ?' || ?2 || ?1 FROM student", "SELECT 'Name ?' || $2 || $1 FROM student", 2},
        {"SELECT 'it''s Name', ? , ?", "SELECT 'it''s Name', $1 , $2", 2},
        {"SELECT ?3, ?", "SELECT $3, $4", 4},
        {"INSERT INTO temp.lines (ID) VALUES (?);", R"(INSERT INTO pg_temp.lines ("ID") VALUES ($1))", 1},
        {"SELECT x FROM y -- Name\nWHERE Name = 1e5", "SELECT x FROM y \nWHERE \"Name\" = 1e5", 0},
    };
    for (const auto& c : cases) {
        const db::pg::Translated t = db::pg::translate(c.sql, names);
        EXPECT_EQ(t.sql, c.server) << c.sql;
        EXPECT_EQ(t.parameters, c.parameters) << c.sql;
    }
    // insertInto reports the target of an INSERT in the server's spelling, whatever case the
    // program wrote it in.
    EXPECT_EQ(db::pg::translate("insert into teacher (Name) values (?)", names).insertInto, "Teacher");
    // Two statements are refused even when the first semicolon sits in a quoted literal before a
    // real one. A lone trailing semicolon followed by spaces is accepted.
    EXPECT_THROW(db::pg::translate("SELECT 1; DROP TABLE Teacher", names), db::Error);
    EXPECT_THROW(db::pg::translate("SELECT 1 ';'; SELECT 2", names), db::Error);
    EXPECT_NO_THROW(db::pg::translate("SELECT ';' ;  ", names));
}

TEST(Server, KeepsTheTablesAndHeadingsAsTheProgramSpellsThem)
{
    KESTRAN_NEED_SERVER(server);
    const test::PgDatabase database(server);
    db::Connection connection;
    connection.OpenServer(database.conninfo());
    EXPECT_TRUE(connection.onServer());
    // The listing is checked with db::hasName, so each expected table only has to appear somewhere
    // in it, in the program's spelling.
    const std::vector<std::string> tables = connection.tables();
    for (const char* table : {"users", "student", "Teacher", "student_bin", "Teacher_bin", "history"})
        EXPECT_TRUE(db::hasName(tables, table)) << table;
    // Asking with the wrong case still returns the fields in table order and in the program's
    // spelling.
    EXPECT_EQ(connection.fields("STUDENT"),
              (std::vector<std::string>{"ID", "Name", "Father_name", "Mother_name", "Gender", "Mobile_no", "Email_id",
                                        "Course", "Duration", "Address"}));
    // The bins' and the users' rowid is the server's stand-in for SQLite's, no field of theirs.
    EXPECT_EQ(connection.fields("users"), (std::vector<std::string>{"Username", "Password"}));
    // An unknown table yields an empty list rather than an error.
    EXPECT_EQ(connection.fields("nothing"), std::vector<std::string>{});

    // Heading case in the INSERT differs from the table's. Mobile_no is bound as an integer so the
    // test can check how a text field stores it.
    db::Statement insert(connection, "INSERT INTO Student (name, father_NAME, Mobile_no) VALUES (?, ?, ?)");
    insert.bindAll({std::string("Asha"), std::string("Ravi"), std::int64_t{98765}});
    insert.run();
    // changes() and lastInsertId() come from the driver for the statement just run: one row, with
    // a positive generated ID.
    EXPECT_EQ(connection.driver().changes(), 1);
    const std::int64_t id = connection.driver().lastInsertId();
    EXPECT_GT(id, 0);
    db::Statement all(connection, "SELECT * FROM student WHERE id = ?");
    all.bind(1, id);
    ASSERT_TRUE(all.step());
    // SELECT * must give all ten fields, with headings in the program's spelling.
    ASSERT_EQ(all.columnCount(), 10);
    EXPECT_EQ(all.columnName(0), "ID");
    EXPECT_EQ(all.columnName(2), "Father_name");
    EXPECT_EQ(all.column(0), db::Value(id));
    EXPECT_EQ(all.column(1), db::Value(std::string("Asha")));
    // A number written into a text field is kept as its text, as SQLite's TEXT field keeps it.
    EXPECT_EQ(all.column(5), db::Value(std::string("98765")));
    // Mother_name was never written, so it reads back as an empty db::Value.
    EXPECT_EQ(all.column(3), db::Value());
    EXPECT_FALSE(all.step());
}

TEST(Server, TheInsertsIdIsItsOwnWhateverIsWrittenAfterIt)
{
    KESTRAN_NEED_SERVER(server);
    const test::PgDatabase database(server);
    db::Connection connection;
    connection.OpenServer(database.conninfo());
    // Everything up to commit, including the history writes and the Recordset insert, runs in this
    // one transaction.
    db::Transaction transaction(connection);
    // Each table's IDs from a sequence of its own: the history's numbers run ahead of the students'.
    for (int i = 0; i < 3; ++i)
        store::writeChange(connection, {.action = "admit", .table = "student"}, store::utcNow());
    db::Recordset rows;
    rows.Open(db::TableRows{"student", {}}, connection, db::adOpenKeyset, db::adLockOptimistic);
    rows.AddNew();
    rows.Fields().Item("name").Value = std::string("Asha");
    rows.Update();
    const std::optional<std::int64_t> id = rows.rowid();
    rows.Close();
    store::writeChange(connection, {.action = "admit", .table = "student", .rowId = id}, store::utcNow());
    // Read straight after the fourth history write. The ID must be that row's own: 3 earlier
    // history rows plus this one give 4, while the student got 1.
    const std::int64_t change = connection.driver().lastInsertId();
    transaction.commit();
    // The assertions come after commit, so the committed rows are what the later queries read.
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, 1);
    EXPECT_EQ(change, 4);
    EXPECT_EQ(rowsOf(connection, "SELECT Name FROM student WHERE ID = ?", {*id}).at(0).at(0),
              db::Value(std::string("Asha")));

    // A row read back is written back by its ID, only where it still holds what was read.
    db::Recordset edit;
    // Opens just the row with the new ID, bound as the filter's one parameter. Update then writes
    // the changed field back through that key.
    edit.Open(db::TableRows{"Student", "ID = ?"}, connection, db::adOpenKeyset, db::adLockOptimistic, {*id});
    edit.Fields().Item("Father_name").Value = std::string("Ravi");
    edit.Update();
    edit.Close();
    // The table holds only the one student, so the first row is the edited one.
    EXPECT_EQ(rowsOf(connection, "SELECT Father_name FROM student").at(0).at(0), db::Value(std::string("Ravi")));
}

TEST(Server, RefusesWhatItCannotHoldAndWhatIsNotItsToDo)
{
    KESTRAN_NEED_SERVER(server);
    const test::PgDatabase database(server);
    db::Connection connection;
    connection.OpenServer(database.conninfo());
    // The first text is built with an explicit length of 3 so its embedded zero byte is kept. All
    // three are expected to fail at bind time, before any statement runs.
    for (const std::string& text : {std::string("a\0b", 3), std::string("caf\xe9"), std::string("\xc0\xaf")}) {
        db::Statement insert(connection, "INSERT INTO student (Name) VALUES (?)");
        EXPECT_EQ(kindOf([&] { insert.bind(1, text); }), ErrorKind::Refused);
    }
    EXPECT_EQ(kindOf([&] { db::Statement(connection, "SELECT * FROM nothing").run(); }), ErrorKind::MissingTable);
    EXPECT_EQ(kindOf([&] { db::Statement(connection, "SELECT Nothing FROM student").run(); }), ErrorKind::MissingField);
    // Copying pages is a file operation, and on a server it is reported as Misuse, even onto the
    // same connection.
    EXPECT_EQ(kindOf([&] { connection.copyPagesTo(connection); }), ErrorKind::Misuse);
    EXPECT_EQ(connection.integrityCheck(), "ok");
    EXPECT_FALSE(connection.driver().inTransaction());
    // Opens a transaction so the next failure happens inside it.
    connection.BeginTrans();
    EXPECT_TRUE(connection.driver().inTransaction());
    // A failure inside a transaction spoils it: its COMMIT is told, not taken for a success.
    EXPECT_EQ(kindOf([&] { db::Statement(connection, "SELECT * FROM nothing").run(); }), ErrorKind::MissingTable);
    // After the failed statement, CommitTrans throws, and the transaction is closed afterwards.
    EXPECT_THROW(connection.CommitTrans(), db::Error);
    EXPECT_FALSE(connection.driver().inTransaction());
}

TEST(Server, FailuresAreTheLayersKindsWithTheServersWords)
{
    KESTRAN_NEED_SERVER(server);
    const test::PgDatabase database(server);
    // A socket directory that does not exist, an unknown user and an unknown database must each
    // map to a distinct kind.
    EXPECT_EQ(kindOf([&] { db::Connection().OpenServer("host=/nonexistent dbname=x user=kestran"); }),
              ErrorKind::Unreachable);
    EXPECT_EQ(kindOf([&] { db::Connection().OpenServer(server.conninfo(database.name()) + " user=nobody_here"); }),
              ErrorKind::AuthenticationRefused);
    EXPECT_EQ(kindOf([&] { db::Connection().OpenServer(server.conninfo("no_such_database")); }),
              ErrorKind::MissingFile);

    // A row another connection holds locked is waited for up to the busy time-out, then told.
    const auto previous = db::Connection::busyTimeout();
    db::Connection::setBusyTimeout(std::chrono::milliseconds(300));
    db::Connection holder;
    holder.OpenServer(database.conninfo());
    // Committed before the holder's transaction so there is a row for the UPDATE to lock.
    db::Statement(holder, "INSERT INTO student (Name) VALUES ('Asha')").run();
    holder.BeginTrans();
    db::Statement(holder, "UPDATE student SET Name = 'Asha K'").run();
    db::Connection waiter;
    waiter.OpenServer(database.conninfo());
    db::Connection::setBusyTimeout(previous);
    try {
        db::Statement(waiter, "UPDATE student SET Name = 'Asha R'").run();
        ADD_FAILURE() << "no failure";
    } catch (const db::Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Busy);
        EXPECT_EQ(error.sqlState(), "55P03");
        // The error carries the server's SQL state and keeps its message text, which must mention
        // the lock.
        EXPECT_NE(std::string(error.what()).find("lock"), std::string::npos) << error.what();
    }
    // Releases the row lock the holder took.
    holder.RollbackTrans();

    // A permission the account lacks.
    db::Statement(holder, "CREATE ROLE clerk LOGIN").run();
    db::Connection clerk;
    clerk.OpenServer(database.conninfo() + " user=clerk");
    EXPECT_EQ(kindOf([&] { db::Statement(clerk, "SELECT * FROM student").run(); }), ErrorKind::NoPermission);
    clerk.Close();
    // clerk's connection is closed first, then the role is removed so the server keeps no leftover
    // role.
    db::Statement(holder, "DROP ROLE clerk").run();
}

} // namespace
