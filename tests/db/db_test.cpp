// The database layer against a real records file: each operation the store relies on, and the
// descriptions its failures carry.
#include "TempRecords.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/DataSource.h"
#include "db/Error.h"
#include "db/Recordset.h"
#include "store/ConnectionStrings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using store::ConnectionStringNoPersist;
using store::ConnectionStringPlain;
using test::Rows;

// What a failure says, or "" when the call succeeded.
template <class F>
std::string failureOf(F&& call)
{
    // Only db::Error is caught; any other exception leaves the call and fails the test.
    try {
        call();
    } catch (const db::Error& error) {
        return error.what();
    }
    return "";
}

// Each test gets a fresh TempRecords, and the process-wide open count must be zero both before and
// after the test.
class Database : public ::testing::Test {
protected:
    // ASSERT stops the test at once if an earlier test left a connection open.
    void SetUp() override { ASSERT_EQ(db::Connection::openCount(), 0); }
    void TearDown() override { EXPECT_EQ(db::Connection::openCount(), 0) << "a connection was left open"; }

    test::TempRecords records;
};

TEST(DriveMapping, ADrivePathIsFoundBelowTheMountRoot)
{
    // The drive letter becomes a lower-case directory under the root and backslashes become
    // slashes; "D:kestran.mdb" goes to the top of that drive, and a path with no drive stays
    // relative and is not put under the root.
    struct Case {
        const char* path;
        const char* mapped;
    } cases[] = {
        {R"(D:\Kestranwork\kestran.mdb)", "/root/d/Kestranwork/kestran.mdb"},
        {R"(d:\Kestranwork\kestran.mdb)", "/root/d/Kestranwork/kestran.mdb"},
        {R"(C:\a b\c.mdb)", "/root/c/a b/c.mdb"},
        {R"(D:kestran.mdb)", "/root/d/kestran.mdb"},
        {R"(records\kestran.mdb)", "records/kestran.mdb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::mapDrivePath(c.path, "/root"), std::filesystem::path(c.mapped)) << c.path;
}

TEST(DriveMapping, BothConnectionStringsNameTheSameFile)
{
    // A key missing from a string gives nullopt, as with Persist Security Info in the plain one;
    // both strings still lead to the same file under the mount root.
    EXPECT_EQ(db::connectionAttribute(ConnectionStringPlain, "data source"), R"(D:\Kestranwork\kestran.mdb)");
    EXPECT_EQ(db::connectionAttribute(ConnectionStringNoPersist, "Persist Security Info"), "False");
    EXPECT_EQ(db::connectionAttribute(ConnectionStringPlain, "Persist Security Info"), std::nullopt);
    test::TempRecords records(false);
    EXPECT_EQ(db::dataSourcePath(ConnectionStringPlain), records.mountRoot() / "d/Kestranwork/kestran.mdb");
    EXPECT_EQ(db::dataSourcePath(ConnectionStringNoPersist), db::dataSourcePath(ConnectionStringPlain));
}

// The open count goes 2 → 0 over three Close calls, so a second Close on the same connection does
// not lower it again.
TEST_F(Database, ConnectionOpensEitherWayAndCloses)
{
    db::Connection byProperty;
    byProperty.ConnectionString = ConnectionStringPlain;
    byProperty.Open();
    db::Connection byArgument;
    byArgument.Open(ConnectionStringNoPersist, "", "");
    EXPECT_EQ(db::Connection::openCount(), 2);
    byProperty.Close();
    byProperty.Close();
    byArgument.Close();
    EXPECT_EQ(db::Connection::openCount(), 0);

    db::Connection withUser;
    // A non-empty user name is refused, even with an empty password.
    EXPECT_EQ(failureOf([&] { withUser.Open(ConnectionStringPlain, "admin", ""); }),
              "the records file takes no user name or password");
}

TEST_F(Database, AMissingFileIsNeverCreated)
{
    std::filesystem::remove(records.file());
    db::Connection connection;
    // Open fails with SQLite's message, leaves the connection closed and creates no file.
    EXPECT_EQ(failureOf([&] { connection.Open(ConnectionStringPlain); }), "unable to open database file");
    EXPECT_FALSE(connection.isOpen());
    EXPECT_FALSE(std::filesystem::exists(records.file()));
}

TEST_F(Database, RecordsetAddsARowWithFieldsNamedInAnyCase)
{
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    db::Recordset rs;
    // TableRows with an empty filter opens every row of the table; the keyset cursor with the
    // optimistic lock makes it writable.
    rs.Open(db::TableRows{"student", {}}, connection, db::adOpenKeyset, db::adLockOptimistic);
    EXPECT_TRUE(rs.Eof());
    rs.AddNew();
    // "name", "COURSE" and "Name" all find their columns; "" is stored as an empty string, while
    // untouched fields read "<null>".
    rs.Fields().Item("name").Value = std::string("Asha");
    rs.Fields().Item("COURSE").Value = std::string("");
    rs.Update();
    // After Update, rowid gives the new row's ID, 1 and then 2 in the empty table.
    EXPECT_EQ(rs.rowid(), 1);
    rs.AddNew();
    // The quote in "O'Neil" is stored just as typed.
    rs.Fields().Item("Name").Value = std::string("O'Neil");
    rs.Update();
    EXPECT_EQ(rs.rowid(), 2);
    // An unknown field name fails at Item with SQLite's "no such column" message.
    EXPECT_EQ(failureOf([&] { rs.Fields().Item("Nmae"); }), "no such column: Nmae");
    rs.Close();
    connection.Close();

    EXPECT_EQ(records.rows("SELECT ID, Name, Course, Gender FROM student"),
              (Rows{{"1", "Asha", "", "<null>"}, {"2", "O'Neil", "<null>", "<null>"}}));
}

TEST_F(Database, RecordsetReadsBoundRowsAndUpdatesTheCurrentOne)
{
    records.exec("INSERT INTO users VALUES ('ann', 'a1'), ('bob', 'b1'), ('ANN', 'a2')");
    db::Connection connection;
    connection.Open(ConnectionStringPlain);

    db::Recordset reader;
    // The parameter "Ann" finds both 'ann' and 'ANN' but not 'bob', so the match ignores letter
    // case.
    reader.Open("SELECT * FROM users WHERE Username = ?", connection, db::adOpenStatic, db::adLockReadOnly,
                {std::string("Ann")});
    std::vector<std::string> passwords;
    for (; !reader.Eof(); reader.MoveNext())
        passwords.push_back(std::get<std::string>(reader.Fields().Item("password").Value));
    EXPECT_EQ(passwords, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(failureOf([&] { reader.AddNew(); }), "the recordset is read-only")
        << "a read-only recordset takes no new row";
    reader.Close();
    // A text query asked to open writable is refused at Open, and the recordset stays closed.
    EXPECT_EQ(
        failureOf([&] { reader.Open("SELECT * FROM users", connection, db::adOpenKeyset, db::adLockOptimistic); }),
        "a query given as text is read-only; open the table's rows to write them back")
        << "a query given as text names no table to write back to";
    EXPECT_FALSE(reader.isOpen());

    db::Recordset writer;
    writer.CursorType = db::adOpenKeyset;
    writer.LockType = db::adLockOptimistic;
    // With -1 as the cursor and lock arguments, the values set on the properties apply, as the
    // successful Update shows; only the current row, the first match, is written, so 'ANN' keeps
    // a2.
    writer.Open(db::TableRows{"users", "username = ?"}, connection, -1, -1, {std::string("ann")});
    ASSERT_FALSE(writer.Eof());
    writer.Fields().Item("password").Value = std::string("new");
    writer.Update();
    writer.Close();

    db::Recordset none;
    none.Open("SELECT * FROM users WHERE username = ?", connection, db::adOpenStatic, db::adLockReadOnly,
              {std::string("nobody")});
    EXPECT_TRUE(none.Eof());
    connection.Close();

    EXPECT_EQ(records.rows("SELECT Username, Password FROM users ORDER BY rowid"),
              (Rows{{"ann", "new"}, {"bob", "b1"}, {"ANN", "a2"}}));
}

TEST_F(Database, AnUpdateNeverOverwritesARowChangedMeanwhile)
{
    records.exec("INSERT INTO student (Name, Course) VALUES ('Asha', 'BSc')");
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    db::Recordset rs;
    rs.Open(db::TableRows{"student", {}}, connection, db::adOpenStatic, db::adLockOptimistic);
    // The row is changed outside the recordset after the recordset has read it.
    records.exec("UPDATE student SET Course = 'BA'");
    rs.Fields().Item("Course").Value = std::string("MSc");
    // The Update is refused because the row no longer matches what was read, and 'BA' stays.
    EXPECT_EQ(failureOf([&] { rs.Update(); }),
              "Row cannot be located for updating. Some values may have been changed since it was last read.");
    rs.Close();
    connection.Close();
    EXPECT_EQ(records.rows("SELECT Course FROM student"), (Rows{{"BA"}}));
}

TEST_F(Database, CommandRunsOneStatementWithItsParameters)
{
    records.exec("INSERT INTO Teacher (Name) VALUES ('T1'), ('T2')");
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    db::Command command;
    command.ActiveConnection = &connection;
    // The table name's letter case does not matter; Execute returns the number of rows it changed,
    // 1 and then 0.
    command.CommandText = "DELETE FROM teacher  WHERE ID=?";
    command.Parameters().Append(std::int64_t{2});
    EXPECT_EQ(command.Execute(), 1);
    EXPECT_EQ(command.Execute(), 0) << "matching no row is no failure";

    db::Command twoStatements;
    twoStatements.ActiveConnection = &connection;
    // The text is refused as a whole: neither statement runs, so Teacher still exists and still
    // holds T1.
    twoStatements.CommandText = "DELETE FROM teacher WHERE ID=1; DROP TABLE teacher";
    EXPECT_EQ(failureOf([&] { twoStatements.Execute(); }), "only one statement may run at a time");
    connection.Close();
    EXPECT_EQ(records.rows("SELECT ID, Name FROM Teacher"), (Rows{{"1", "T1"}}));
}

TEST_F(Database, FailuresCarryTheStoresDescription)
{
    db::Connection connection;
    connection.Open(ConnectionStringPlain);
    db::Recordset rs;
    EXPECT_EQ(failureOf([&] {
                  // A missing table fails at Open with SQLite's message, and the recordset stays
                  // closed.
                  rs.Open(db::TableRows{"pupils", {}}, connection, db::adOpenKeyset, db::adLockOptimistic);
              }),
              "no such table: pupils");
    EXPECT_FALSE(rs.isOpen());
    db::Command command;
    command.ActiveConnection = &connection;
    // A quoted unknown column fails at Execute with the column's name in the message.
    command.CommandText = "UPDATE Student SET \"Combo1\" = ? WHERE ID = ?";
    command.Parameters().Append(std::string("x"));
    command.Parameters().Append(std::int64_t{1});
    EXPECT_EQ(failureOf([&] { command.Execute(); }), "no such column: Combo1");
    connection.Close();
}

TEST_F(Database, AReadOnlyFileRefusesWrites)
{
    records.exec("INSERT INTO Teacher (Name) VALUES ('T1')");
    // Skipped where the file cannot be made read-only, as for root on some file systems.
    if (!records.setReadOnly(true))
        GTEST_SKIP() << "this file system cannot make the file read-only for root";
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    db::Command command;
    command.ActiveConnection = &connection;
    command.CommandText = "DELETE FROM teacher";
    EXPECT_EQ(failureOf([&] { command.Execute(); }), "attempt to write a readonly database");
    connection.Close();
    // Write access is restored before the check, which finds the row still there.
    records.setReadOnly(false);
    EXPECT_EQ(records.rows("SELECT count(*) FROM Teacher"), (Rows{{"1"}}));
}

TEST_F(Database, ATransactionLeftOpenIsRolledBackOnClose)
{
    {
        // The connection is destroyed at the end of this block while its transaction is still
        // open.
        db::Connection connection;
        connection.Open(ConnectionStringPlain);
        connection.BeginTrans();
        db::Command command;
        command.ActiveConnection = &connection;
        command.CommandText = "INSERT INTO users VALUES ('x', 'y')";
        command.Execute();
    }
    // The insert is rolled back, and no "-journal" file is left beside the records file.
    EXPECT_EQ(records.rows("SELECT count(*) FROM users"), (Rows{{"0"}}));
    EXPECT_FALSE(std::filesystem::exists(records.file().string() + "-journal"));
}

} // namespace
