// The ways records on a server go wrong where the file's ways are carried over as they are, each
// against the real server: two PCs at once on one row or one name, IDs after rows with IDs of
// their own, names and text the server spells or refuses otherwise, tables made on first use; and
// the failures a server has that a file does not, in the words the user reads.
#include "PgServer.h"
#include "TempRecords.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Settings.h"
#include "db/Statement.h"
#include "db/pg/Provider.h"
#include "gui/MessageBox.h"
#include "store/Accounts.h"
#include "store/History.h"
#include "store/Rows.h"
#include "store/Schema.h"
#include "store/StudentList.h"
#include "store/Students.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using db::ErrorKind;

// Each test gets a database on the shared server and global settings pointing at it, so store
// functions that open their own connections reach it. Without a server the test is skipped.
// TearDown clears the settings and restores the default busy time-out that tests change.
class OnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = test::PgServer::find();
        if (!server_)
            GTEST_SKIP() << test::PgServer::skipReason();
        database_ = std::make_unique<test::PgDatabase>(*server_);
        // Installs the settings before the test body, so store calls made without a connection go
        // to this database.
        use(database_->conninfo());
    }
    void TearDown() override
    {
        db::useSettings(std::nullopt);
        db::Connection::setBusyTimeout(db::Connection::defaultBusyTimeout);
    }

    // Replaces the process-wide settings with ones naming the given server. Tests call it again to
    // point store functions elsewhere.
    static void use(const std::string& conninfo)
    {
        db::Settings settings;
        settings.from = "/kestran-test.conf";
        settings.server = conninfo;
        settings.backupsFolder = "/nonexistent";
        db::useSettings(settings);
    }

    std::string conninfo() const { return database_->conninfo(); }

    // Opens a fresh connection for each call, so it sees only committed data. Every value is
    // turned into text for easy comparison.
    std::vector<std::vector<std::string>> rows(const std::string& sql) const
    {
        db::Connection connection;
        connection.OpenServer(conninfo());
        db::Statement statement(connection, sql);
        std::vector<std::vector<std::string>> all;
        while (statement.step()) {
            all.emplace_back();
            for (int i = 0; i < statement.columnCount(); ++i)
                all.back().push_back(db::toText(statement.column(i)));
        }
        return all;
    }
    void exec(const std::string& sql) const
    {
        db::Connection connection;
        connection.OpenServer(conninfo());
        db::Statement(connection, sql).run();
    }

    // Waits until a statement of this database waits for a lock another connection holds.
    void untilOneWaitsForALock() const
    {
        db::Connection watcher;
        watcher.OpenServer(conninfo());
        // Polls about every 10 ms, up to 1000 times (roughly ten seconds). It counts any session
        // in this database that is waiting on a lock. FAIL returns only from this helper, so the
        // caller carries on.
        for (int tries = 0; tries < 1000; ++tries) {
            db::Statement waiting(watcher,
                                  "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                  "AND wait_event_type = 'Lock'");
            // count(*) arrives as a 64-bit integer; std::get would throw on any other alternative.
            if (waiting.step() && std::get<std::int64_t>(waiting.column(0)) > 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "no statement came to wait for the lock";
    }

    std::optional<test::PgServer> server_;
    std::unique_ptr<test::PgDatabase> database_;
};

// Bundles the student table, its bin and the statement that creates the bin, as binRow expects.
const store::BinnedTable students{store::schema::studentTable, store::schema::studentBin,
                                  store::schema::createStudentBin};

// Every student made here shares the father name "Ravi". The duplicate test relies on that
// together with a name differing only in case.
store::NewStudent student(const std::string& name)
{
    store::NewStudent s;
    s.name = name;
    s.fatherName = "Ravi";
    return s;
}

// Like kindOf, but returns the text the screens would show for the failure, built by
// gui::failureText. An empty string plus a recorded failure means nothing was thrown.
std::string wordsOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const db::Error& error) {
        return gui::failureText(error).toStdString();
    }
    ADD_FAILURE() << "no failure";
    return {};
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(OnServer, TwoPcsDeletingOneRowAtOncePutItInTheBinOnce)
{
    const std::optional<std::int64_t> id = store::admitStudent(student("Asha")).id;
    ASSERT_TRUE(id);
    db::Connection first;
    first.OpenServer(conninfo());
    first.BeginTrans();
    // The first connection bins the row inside an open transaction and keeps the row locked until
    // it commits.
    EXPECT_EQ(store::binRow(first, students, *id, "2026-01-01 10:00:00"), 1);
    // The second PC's deletion meets the first's lock on the row, and finds it gone once it is free.
    auto second = std::async(std::launch::async, [&] { return store::deleteStudent(*id); });
    // Committing only once the other side is seen waiting forces the overlap instead of leaving it
    // to timing.
    untilOneWaitsForALock();
    first.CommitTrans();
    // The second deletion finds the row gone and reports false. The bin keeps exactly the first's
    // copy and the table is empty.
    EXPECT_FALSE(second.get());
    EXPECT_EQ(rows("SELECT ID, Name FROM student_bin"),
              (std::vector<std::vector<std::string>>{{std::to_string(*id), "Asha"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM student"), (std::vector<std::vector<std::string>>{{"0"}}));
}

TEST_F(OnServer, AnUndoOfAnAdmissionThatAnotherPcDeletesMeanwhileIsRefusedAndWritesNothing)
{
    const std::optional<std::int64_t> id = store::admitStudent(student("Asha")).id;
    ASSERT_TRUE(id);
    // The history's highest Change is the admission just made. It is read as text and turned back
    // into a number for undo.
    const std::string admission = rows("SELECT max(Change) FROM history").at(0).at(0);
    db::Connection first;
    first.OpenServer(conninfo());
    first.BeginTrans();
    EXPECT_EQ(store::binRow(first, students, *id, "2026-01-01 10:00:00"), 1);
    // The undo reads the row as it was committed, then meets the first PC's lock when it bins it.
    auto undo = std::async(std::launch::async, [&] { return store::undo(std::stoll(admission)); });
    untilOneWaitsForALock();
    first.CommitTrans();
    const store::UndoOutcome outcome = undo.get();
    // The refused undo returns no change and a reason. It writes no 'undo' history row, and the
    // bin still holds only the first's one row.
    EXPECT_FALSE(outcome.change);
    EXPECT_TRUE(has(outcome.refusal, "no longer in the records")) << outcome.refusal;
    EXPECT_EQ(rows("SELECT count(*) FROM history WHERE Action = 'undo'"),
              (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM student_bin"), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(OnServer, TwoSignUpsOfOneNameAtOnceMakeOneAccountAndTheSecondIsToldItIsTaken)
{
    db::Connection first;
    first.OpenServer(conninfo());
    first.BeginTrans();
    // Uncommitted, so the sign-up's own check sees no 'Asha'. It then blocks on the insert until
    // this commit.
    db::Statement(first, "INSERT INTO users (Username, Password) VALUES ('Asha', 'x')").run();
    // The second finds the name free (the first has not committed) and waits at the index.
    auto second = std::async(std::launch::async, [&] { return store::signUp("ASHA", "secret-2"); });
    untilOneWaitsForALock();
    first.CommitTrans();
    // Names are compared regardless of case. "ASHA" and later "asha" are refused, while a
    // different name still signs up.
    EXPECT_FALSE(second.get());
    EXPECT_EQ(rows("SELECT Username FROM users"), (std::vector<std::vector<std::string>>{{"Asha"}}));
    EXPECT_FALSE(store::signUp("asha", "secret-3"));
    EXPECT_TRUE(store::signUp("Asha K", "secret-4"));
}

TEST_F(OnServer, TwoAdmissionsOfOneStudentAtOnceAddOneAndShowTheOtherTheLikelyDuplicate)
{
    // Another PC's admission, between its look-up and its commit.
    db::Connection first;
    first.OpenServer(conninfo());
    first.BeginTrans();
    // Takes the write turn on student before inserting. The second admission, run with the same
    // name in another case and the same father, then waits behind this transaction.
    first.takeWriteTurn("student");
    db::Statement(first, "INSERT INTO student (Name, Father_name) VALUES ('Asha', 'Ravi')").run();
    auto second = std::async(std::launch::async, [] { return store::admitStudent(student("asha")); });
    untilOneWaitsForALock();
    first.CommitTrans();
    const store::Admission admission = second.get();
    // Once the first commits, the waiting admission adds nothing and returns the committed row as
    // its single likely duplicate.
    EXPECT_FALSE(admission.id);
    ASSERT_EQ(admission.likelyDuplicates.size(), 1U);
    EXPECT_EQ(admission.likelyDuplicates[0].name, "Asha");
    EXPECT_EQ(rows("SELECT count(*) FROM student"), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(OnServer, AfterRowsWithIdsOfTheirOwnTheNextAdmissionGetsTheNextId)
{
    // As an import or a row back from the bin writes them.
    db::Connection connection;
    connection.OpenServer(conninfo());
    // Explicit IDs 1–3 bypass the table's ID generator.
    for (int id = 1; id <= 3; ++id)
        db::Statement(connection, "INSERT INTO student (ID, Name) VALUES (" + std::to_string(id) + ", 'Asha')").run();
    // Called once with "Student" and later with "student", so either spelling must be accepted.
    // The next admission then gets 4.
    connection.keepIdsAfterExplicit("Student");
    EXPECT_EQ(store::admitStudent(student("Bela")).id, 4);
    // Never back: an ID once given stays given, as the file's AUTOINCREMENT keeps it.
    db::Statement(connection, "DELETE FROM student WHERE ID >= 3").run();
    connection.keepIdsAfterExplicit("student");
    EXPECT_EQ(store::admitStudent(student("Chand")).id, 5);
}

TEST_F(OnServer, NamesAndHeadingsAreTheProgramsAndTextTheServerCannotHoldIsRefusedInWords)
{
    ASSERT_TRUE(store::admitStudent(student("Asha")).id);
    db::Connection connection;
    connection.OpenServer(conninfo());
    db::Statement all(connection, "SELECT * FROM Student");
    std::vector<std::string> headings;
    headings.reserve(static_cast<std::size_t>(all.columnCount()));
    for (int i = 0; i < all.columnCount(); ++i)
        headings.push_back(all.columnName(i));
    EXPECT_EQ(headings,
              (std::vector<std::string>{"ID", "Name", "Father_name", "Mother_name", "Gender", "Mobile_no", "Email_id",
                                        "Course", "Duration", "Address"}));
    // The first name is built with length 5 to keep its zero byte. Each refusal must come back in
    // the user's words, and the final count of one shows neither admission wrote anything.
    for (const std::string& name : {std::string("As\0ha", 5), std::string("Asha \xff")}) {
        const std::string words = wordsOf([&] { store::admitStudent(student(name)); });
        EXPECT_TRUE(has(words, "The records server refused the change")) << words;
        EXPECT_TRUE(has(words, "cannot be kept on the server")) << words;
    }
    EXPECT_EQ(rows("SELECT count(*) FROM student"), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(OnServer, NothingIsMadeOnFirstUse)
{
    const std::optional<std::int64_t> id = store::admitStudent(student("Asha")).id;
    ASSERT_TRUE(id);
    // Dropping the bin behind the program's back checks that deleting a student does not recreate
    // it.
    exec("DROP TABLE student_bin");
    try {
        store::deleteStudent(*id);
        ADD_FAILURE() << "deleted without a bin";
    } catch (const db::Error& error) {
        // The deletion fails as MissingTable, no bin table appears, and the student row is still
        // there.
        EXPECT_EQ(error.kind(), ErrorKind::MissingTable);
    }
    EXPECT_EQ(rows("SELECT count(*) FROM pg_tables WHERE tablename = 'student_bin'"),
              (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM student"), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(OnServer, FailuresTheServerHasAreToldInWordsOfTheServer)
{
    struct Case {
        std::string conninfo;
        std::string says;
    } cases[] = {
        {"host=/nonexistent dbname=x user=kestran connect_timeout=2", "The records server does not answer"},
        {conninfo() + " user=nobody_here", "did not accept this computer's log-in"},
        {server_->conninfo("no_such_records"), "has no records database of the name the settings give"},
    };
    for (const Case& c : cases) {
        // Each case swaps the global settings before checkAccountsReadable opens its own
        // connection.
        use(c.conninfo);
        const std::string words = wordsOf([] { store::checkAccountsReadable(); });
        EXPECT_TRUE(has(words, c.says)) << words;
        EXPECT_TRUE(has(words, "Records server:\n" + c.conninfo)) << words;
    }

    // An account the server knows that was not granted the records.
    exec("CREATE ROLE clerk LOGIN");
    // A role the server accepts but that was never granted the tables, so the admission fails on
    // permission.
    use(conninfo() + " user=clerk");
    std::string words = wordsOf([] { store::admitStudent(student("Asha")); });
    EXPECT_TRUE(has(words, "This computer's account on the records server may not do this")) << words;
    exec("DROP ROLE clerk");

    // A row another PC holds is waited for, then told.
    use(conninfo());
    const std::optional<std::int64_t> id = store::admitStudent(student("Asha")).id;
    ASSERT_TRUE(id);
    db::Connection holder;
    holder.OpenServer(conninfo());
    holder.BeginTrans();
    db::Statement(holder, "UPDATE student SET Name = 'Asha K'").run();
    // Set after the holder locked the row and before the update opens its own connection. The edit
    // then gives up after 200 ms; TearDown puts the default back.
    db::Connection::setBusyTimeout(std::chrono::milliseconds(200));
    // The callback passed to the update ignores its argument.
    words = wordsOf([&] { store::updateStudentField(*id, "Name", "Asha R", [](bool) {}); });
    EXPECT_TRUE(has(words, "Another computer is changing the same records on the server")) << words;
    holder.RollbackTrans();
}

// A plain test with no fixture, so no running server is needed. The settings name a server that
// cannot be reached.
TEST(ServerSettings, ARecordsFileIsNeverOpenedInPlaceOfTheServer)
{
    // A records file where the program would look for one without the server.
    const test::TempRecords file;
    db::Settings settings;
    settings.from = "/kestran-test.conf";
    settings.server = "host=/nonexistent dbname=kestran user=kestran connect_timeout=2";
    db::useSettings(settings);
    // Unlike the file-level helper in the server tests, this one records nothing when no error is
    // thrown. The expectations below then fail by comparing Other.
    const auto kindOf = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const db::Error& error) {
            return error.kind();
        }
        return ErrorKind::Other;
    };
    EXPECT_EQ(kindOf([] { store::checkAccountsReadable(); }), ErrorKind::Unreachable);
    // While a server is configured, opening an existing records file or an mdb connection string
    // also reports Unreachable. Once the settings are cleared at the end, the same file opens.
    EXPECT_EQ(kindOf([&] { db::Connection().OpenRecords(file.file()); }), ErrorKind::Unreachable);
    EXPECT_EQ(kindOf([] { db::Connection().Open("Data Source=D:\\Kestranwork\\kestran.mdb"); }),
              ErrorKind::Unreachable);
    db::useSettings(std::nullopt);
    EXPECT_NO_THROW(db::Connection().OpenRecords(file.file()));
}

TEST(ServerFailures, EachSqlStateClassIsAKindTheScreensHaveWordsFor)
{
    struct Case {
        const char* state;
        ErrorKind kind;
    } cases[] = {
        {"08006", ErrorKind::Unreachable},
        {"57P01", ErrorKind::Unreachable},
        {"28P01", ErrorKind::AuthenticationRefused},
        {"42501", ErrorKind::NoPermission},
        {"55P03", ErrorKind::Busy},
        {"40P01", ErrorKind::Busy},
        {"57014", ErrorKind::Busy},
        {"53100", ErrorKind::DiskFull},
        {"23505", ErrorKind::Refused},
        {"22021", ErrorKind::Refused},
        {"54000", ErrorKind::Refused},
        {"22001", ErrorKind::TooLong},
        {"42P01", ErrorKind::MissingTable},
        {"42703", ErrorKind::MissingField},
        {"3D000", ErrorKind::MissingFile},
        {"XX001", ErrorKind::Damaged},
        {"42601", ErrorKind::Other},
    };
    // Each SQL state must map to the kind listed beside it; the last case shows one the table
    // sends to Other.
    for (const Case& c : cases)
        EXPECT_EQ(db::pg::kindOf(c.state), c.kind) << c.state;
}

TEST_F(OnServer, TheListKeepsItsConnectionThroughARestartOfTheServerAndWritesTheEdit)
{
    // A server of its own: a restart of the run's would drop the tests beside this one.
    const test::OwnPgServer own;
    // The database lives on the test's own server, which is restarted and stopped below.
    const test::PgDatabase database(own.server());
    use(database.conninfo());
    const std::optional<std::int64_t> id = store::admitStudent(student("Asha")).id;
    ASSERT_TRUE(id);
    store::StudentList list;
    list.open();
    ASSERT_EQ(list.rows().rowCount(), 1U);
    // Column 1 is Name; the final check reads columns 2 and 3 as Father_name and Mother_name.
    EXPECT_EQ(list.write(0, {{1, "Asha K"}}), store::StudentList::Outcome::Written);
    own.server().restart();
    // After the restart the list's existing connection must still write the edit.
    EXPECT_EQ(list.write(0, {{2, "Ravi K"}}), store::StudentList::Outcome::Written);
    // Down when the edit is saved: told, and written once the server is back.
    own.server().stop();
    // With the server stopped, the edit fails with the unreachable wording. The same edit is
    // written once the server is started again.
    const std::string words = wordsOf([&] { list.write(0, {{3, "Meera"}}); });
    EXPECT_TRUE(has(words, "The records server does not answer")) << words;
    own.server().start();
    EXPECT_EQ(list.write(0, {{3, "Meera"}}), store::StudentList::Outcome::Written);
    list.close();
    db::Connection check;
    check.OpenServer(database.conninfo());
    db::Statement row(check, "SELECT Name, Father_name, Mother_name FROM student");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.column(0), db::Value(std::string("Asha K")));
    EXPECT_EQ(row.column(1), db::Value(std::string("Ravi K")));
    EXPECT_EQ(row.column(2), db::Value(std::string("Meera")));
}

} // namespace
