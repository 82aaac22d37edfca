// The history of changes: every path that changes the records leaves exactly its entry, in the
// same transaction as the change; an undo puts back exactly what the change did, or refuses and
// writes nothing.
#include "Faults.h"
#include "TempRecords.h"

#include "db/Error.h"
#include "store/Accounts.h"
#include "store/History.h"
#include "store/StudentList.h"
#include "store/Students.h"
#include "store/Teachers.h"
#include "upkeep/Bin.h"
#include "upkeep/Transfer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

using test::Rows;

// Nine columns in Change order; a column holding nothing reads as null below.
const char* const history = "SELECT Account, Action, Table_name, Row_id, Username, Field, Old_value, New_value, "
                            "Undoes FROM history ORDER BY Change";
const char* const asha = R"({"ID":7,"Name":"Asha","Father_name":"Ravi","Mother_name":"Meena","Gender":"Female",)"
                         R"("Mobile_no":"111","Email_id":"a@x","Course":"Art","Duration":"3","Address":"Pune"})";
const char* const tara =
    R"({"ID":5,"Name":"Tara","Gender":"Female","Contact_no":"333","Email_id":"t@x","Field":"Maths",)"
    R"("Experience":"4","Address":"Goa"})";
// How test::Rows shows an SQL NULL.
const std::string null = "<null>";
// Rows as the history keeps them after each path below.
const char* const ben =
    R"({"ID":8,"Name":"Ben","Father_name":"Raj","Mother_name":"Uma","Gender":"Male","Mobile_no":"98765 43210",)"
    R"("Email_id":"b@x","Course":"Law","Duration":"2","Address":"Agra"})";
// The registered teacher takes ID 6, one past the seeded teacher 5.
const char* const ravi = R"({"ID":6,"Name":"Ravi","Gender":"Male","Contact_no":"44444","Email_id":"r@x","Field":"Art",)"
                         R"("Experience":"1","Address":"Pune"})";
// The restored row as it went back into student; the bin's deletion time is not part of it.
const char* const dev = R"({"ID":9,"Name":"Dev","Father_name":null,"Mother_name":null,"Gender":null,"Mobile_no":"12",)"
                        R"("Email_id":null,"Course":null,"Duration":null,"Address":null})";
// The CSV gives only Name and Field, so every other column of the imported teacher is null.
const char* const ila = R"({"ID":6,"Name":"Ila","Gender":null,"Contact_no":null,"Email_id":null,"Field":"Art",)"
                        R"("Experience":null,"Address":null})";

// Each test starts with student 7 and teacher 5, and every entry is made under the session user
// clerk; the destructor clears that user so it does not reach later tests.
class History : public ::testing::Test {
protected:
    History()
    {
        records.exec("INSERT INTO student VALUES (7, 'Asha', 'Ravi', 'Meena', 'Female', '111', 'a@x', 'Art', '3', "
                     "'Pune'); INSERT INTO Teacher VALUES (5, 'Tara', 'Female', '333', 't@x', 'Maths', '4', 'Goa')");
        store::setSessionUser("clerk");
    }
    ~History() override { store::setSessionUser({}); }

    test::TempRecords records;
};

// Writes column 1 (Name) of the list's row at that index and fails the test unless the write goes
// through; with only the seeded rows, row 0 is ID 7 or teacher 5.
void editName(std::size_t row, const std::string& name, const store::ListedTable& table = store::ListedTable::students)
{
    store::StudentList list(table);
    list.open();
    ASSERT_EQ(list.write(row, {{1, name}}), store::StudentList::Outcome::Written);
    list.close();
}

struct PathCase {
    const char* name;
    std::function<void(const test::TempRecords&)> change;
    Rows entries;
};

// Every path that changes the records, each with the one entry it leaves (or none where nothing
// changed).
TEST_F(History, EveryPathThatChangesTheRecordsLeavesExactlyItsEntry)
{
    // Takes and ignores whatever the update reports.
    const auto noTell = [](auto) {};
    const PathCase cases[] = {
        {"admission",
         [](const auto&) {
             // The first admission after student 7 takes ID 8.
             store::admitStudent({"Ben", "Raj", "Uma", "Male", "98765 43210", "b@x", "Law", "2", "Agra"});
         },
         {{"clerk", "admit", "student", "8", null, null, null, ben, null}}},
        {"admission refused as a likely duplicate",
         [](const auto&) {
             // Same name and father as Asha, so the admission is refused and leaves no entry.
             store::admitStudent({"Asha", "Ravi", "", "", "", "", "", "", ""});
         },
         {}},
        {"update, the field as the table names it",
         [&](const auto&) { store::updateStudentField(7, "nAME", "Ann", noTell); },
         {{"clerk", "update", "student", "7", null, "Name", "\"Asha\"", "\"Ann\"", null}}},
        {"update to what the field holds",
         [&](const auto&) { store::updateStudentField(7, "Name", "Asha", noTell); },
         {}},
        {"update of an ID no row has", [&](const auto&) { store::updateStudentField(99, "Name", "X", noTell); }, {}},
        {"grid edit",
         [](const auto&) { editName(0, "Anu"); },
         {{"clerk", "edit", "student", "7", null, "Name", "\"Asha\"", "\"Anu\"", null}}},
        {"grid edit in the teacher list",
         [](const auto&) { editName(0, "Tarini", store::ListedTable::teachers); },
         {{"clerk", "edit", "Teacher", "5", null, "Name", "\"Tara\"", "\"Tarini\"", null}}},
        {"student deletion",
         [](const auto&) { store::deleteStudent(7); },
         {{"clerk", "delete", "student", "7", null, null, asha, null, null}}},
        {"deletion of an ID no row has", [](const auto&) { store::deleteStudent(99); }, {}},
        {"teacher registration",
         [](const auto&) {
             store::registerTeacher({"Ravi", "Male", "44444", "r@x", "Art", "1", "Pune"});
         },
         {{"clerk", "register", "Teacher", "6", null, null, null, ravi, null}}},
        {"teacher deletion",
         [](const auto&) { store::deleteTeacher(5); },
         {{"clerk", "delete", "Teacher", "5", null, null, tara, null, null}}},
        {"sign-up, without the password's hash",
         [](const auto&) { store::signUp("alice", "secret"); },
         {{"clerk", "sign-up", "users", null, "alice", null, null, R"({"Username":"alice"})", null}}},
        {"password reset: that it was reset, nothing of the password",
         [](const auto& file) {
             file.exec("INSERT INTO users VALUES ('Alice', 'old-hash')");
             // "ALICE" finds the stored "Alice"; the entry keeps the stored spelling, and no old
             // or new value, so nothing of either password is recorded.
             store::resetPassword("ALICE", "fresh", "fresh", [](auto) {});
         },
         {{"clerk", "reset", "users", null, "Alice", "Password", null, null, null}}},
        {"password reset refused",
         [](const auto& file) {
             file.exec("INSERT INTO users VALUES ('Alice', 'old-hash')");
             // The two new passwords differ, so the reset is refused and leaves no entry.
             store::resetPassword("Alice", "fresh", "other", [](auto) {});
         },
         {}},
        {"bin restore",
         [](const auto& file) {
             file.exec("INSERT INTO student_bin VALUES (9, 'Dev', NULL, NULL, NULL, '12', NULL, NULL, NULL, NULL, "
                       "'2026-01-02 03:04:05')");
             // The row comes back out of the bin under its own ID 9.
             upkeep::restoreFromBin(file.file(), upkeep::Records::Students, 9);
         },
         {{"clerk", "restore", "student", "9", null, null, null, dev, null}}},
        {"import",
         [](const auto& file) {
             // The CSV is written next to the records file so it goes away with the temporary
             // records.
             const auto csv = file.file().parent_path() / "in.csv";
             std::ofstream(csv) << "Name,Field\nIla,Art\n";
             upkeep::importCsv(file.file(), upkeep::Records::Teachers, csv);
         },
         {{"clerk", "import", "Teacher", "6", null, null, null, ila, null}}},
        {"undo",
         [](const auto&) {
             store::updateStudentField(7, "Name", "Ann", [](bool) {});
             // The undo is change 2 and records change 1 in Undoes, with the old and new values
             // swapped.
             ASSERT_TRUE(store::undo(1).change);
         },
         {{"clerk", "update", "student", "7", null, "Name", "\"Asha\"", "\"Ann\"", null},
          {"clerk", "undo", "student", "7", null, "Name", "\"Ann\"", "\"Asha\"", "1"}}},
    };
    // Each case gets a fresh file, so change numbers and new IDs start the same for every case and
    // nothing of one case reaches the next.
    for (const PathCase& c : cases) {
        test::TempRecords fresh;
        fresh.exec("INSERT INTO student VALUES (7, 'Asha', 'Ravi', 'Meena', 'Female', '111', 'a@x', 'Art', '3', "
                   "'Pune'); INSERT INTO Teacher VALUES (5, 'Tara', 'Female', '333', 't@x', 'Maths', '4', 'Goa')");
        c.change(fresh);
        EXPECT_EQ(fresh.rows(history), c.entries) << c.name;
        // Every At must have the form YYYY-MM-DD HH:MM:SS; the count of entries that do not must
        // be 0.
        EXPECT_EQ(fresh.rows("SELECT count(*) FROM history WHERE At NOT GLOB "
                             "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'"),
                  (Rows{{"0"}}))
            << c.name;
    }
}

// When the history cannot take the change, the change is not made either: one transaction.
TEST_F(History, AChangeWhoseHistoryCannotBeWrittenIsNotMade)
{
    // The trigger makes every history insert fail, so each path below must throw; the file's bytes
    // are then unchanged only if each change was rolled back with its entry.
    records.exec("CREATE TRIGGER refuse BEFORE INSERT ON history BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::string before = test::fileBytes(records.file());
    EXPECT_THROW(store::updateStudentField(7, "Name", "Ann", [](bool) {}), db::Error);
    EXPECT_THROW(store::deleteStudent(7), db::Error);
    EXPECT_THROW(store::admitStudent({"Ben", "Raj", "", "", "", "", "", "", ""}), db::Error);
    store::StudentList list;
    list.open();
    EXPECT_THROW(list.write(0, {{1, "Anu"}}), db::Error);
    list.close();
    EXPECT_EQ(test::fileBytes(records.file()), before);
}

// A file made before there was a history keeps working: its changes are made, unrecorded.
TEST_F(History, AFileWithoutAHistoryStillTakesEveryChange)
{
    records.exec("DROP TABLE history");
    // With no history table each change is still made and reported as found, and nothing is
    // recorded.
    store::updateStudentField(7, "Name", "Ann", [](bool found) { EXPECT_TRUE(found); });
    editName(0, "Anu");
    EXPECT_TRUE(store::admitStudent({"Ben", "Raj", "", "", "", "", "", "", ""}).id);
    EXPECT_TRUE(store::deleteStudent(7));
    EXPECT_TRUE(store::signUp("bob", "pw"));
    // Asha was deleted and Ben admitted as 8, so only Ben remains.
    EXPECT_EQ(records.rows("SELECT ID, Name FROM student"), (Rows{{"8", "Ben"}}));
    EXPECT_EQ(store::undo(1).refusal, "the records file keeps no history yet: kestran-admin setup adds it");
}

TEST_F(History, UndoPutsBackExactlyWhatTheChangeDid)
{
    // Numbers and nothing, as another program may have written them into a field of its own (one
    // without a type), come back as they were.
    records.exec("ALTER TABLE student ADD COLUMN Extra; ALTER TABLE student ADD COLUMN More; "
                 "UPDATE student SET Extra = 111, More = 3.0, Address = NULL WHERE ID = 7");
    // typeof shows whether each untyped value kept its storage class: 111 as integer, 3.0 as real.
    const char* const typed = "SELECT *, typeof(Extra), typeof(More) FROM student";
    const Rows before = records.rows(typed);
    ASSERT_EQ(before[0].back(), "real");
    store::deleteStudent(7);
    // Change 1 is the deletion; its undo is change 2.
    ASSERT_EQ(store::undo(1).change, 2);
    EXPECT_EQ(records.rows(typed), before);
    EXPECT_EQ(records.rows("SELECT count(*) FROM student_bin"), (Rows{{"0"}})) << "out of the bin it went to";

    // The undo is a change of its own, and undone in turn.
    ASSERT_EQ(store::undo(2).change, 3);
    // Undoing the undo (change 3) deletes student 7 again, back to the bin with Extra still an
    // integer.
    EXPECT_EQ(records.rows("SELECT count(*) FROM student"), (Rows{{"0"}}));
    EXPECT_EQ(records.rows("SELECT ID, Extra, typeof(Extra) FROM student_bin"), (Rows{{"7", "111", "integer"}}));

    // An admission's row goes to the bin.
    const auto admitted = store::admitStudent({"Ben", "Raj", "", "", "", "", "", "", ""}).id;
    // Change 4 is Ben's admission; undoing it moves his row to the bin next to Asha.
    ASSERT_TRUE(store::undo(4).change);
    EXPECT_EQ(records.rows("SELECT ID, Name FROM student_bin ORDER BY ID"),
              (Rows{{"7", "Asha"}, {std::to_string(*admitted), "Ben"}}));
}

// Changes 1 and 2 set Name to Ann and then Anna, change 3 admits Ben as 8, change 4 edits his Name
// through row 1.
TEST_F(History, UndoRefusesWhatWasChangedSinceAndWritesNothing)
{
    store::updateStudentField(7, "Name", "Ann", [](bool) {});
    store::updateStudentField(7, "Name", "Anna", [](bool) {});
    store::admitStudent({"Ben", "Raj", "", "", "", "", "", "", ""});
    editName(1, "Benny");
    const struct {
        std::int64_t change;
        std::function<void()> meanwhile;
        std::string refusal;
    } cases[] = {
        {1, [] {},
         "the field Name of the student 7 no longer holds \"Ann\" (it holds \"Anna\"): change 2 (update by "
         "clerk, "},
        {3, [] {}, "the student 8 is no longer as change 3 left it: change 4 (edit by clerk, "},
        {2, [&] { records.exec("UPDATE student SET Name = 'Zed' WHERE ID = 7"); },
         "the field Name of the student 7 no longer holds \"Anna\" (it holds \"Zed\"); the history has no later "
         "change to it, so it was changed by another program or an older version of this one"},
        {4, [] { store::deleteStudent(8); }, "the student 8 is no longer in the records: change 5 (delete by clerk, "},
        {99, [] {}, "there is no change 99 in the history"},
    };
    for (const auto& c : cases) {
        // The cases run in order and each meanwhile stays done: Zed is set by plain SQL with no
        // entry, and deleting student 8 is change 5.
        c.meanwhile();
        const std::string before = test::fileBytes(records.file());
        const store::UndoOutcome outcome = store::undo(c.change);
        EXPECT_FALSE(outcome.change) << c.change;
        // Only the start of the refusal is fixed here; the text that follows is not checked.
        EXPECT_EQ(outcome.refusal.substr(0, c.refusal.size()), c.refusal) << c.change;
        // A refused undo leaves the file byte for byte as it was.
        EXPECT_EQ(test::fileBytes(records.file()), before) << c.change;
    }
    records.exec("INSERT INTO users VALUES ('alice', 'h')");
    store::resetPassword("alice", "n", "n", [](auto) {});
    // The reset is change 6: a password reset cannot be undone.
    EXPECT_NE(store::undo(6).refusal.find("cannot be undone"), std::string::npos);
}

TEST_F(History, TheFirstLogInAfterAResetIsToldOnce)
{
    records.exec("INSERT INTO users VALUES ('alice', 'h')");
    // Before any reset there is nothing to tell.
    EXPECT_EQ(store::takeResetNotice("alice"), std::nullopt);
    store::resetPassword("alice", "n", "n", [](auto) {});
    // The name is matched without regard to case, and the notice is the reset entry's At.
    const auto told = store::takeResetNotice("ALICE");
    ASSERT_TRUE(told);
    EXPECT_EQ(*told, records.rows("SELECT At FROM history WHERE Action = 'reset'")[0][0]);
    EXPECT_EQ(store::takeResetNotice("alice"), std::nullopt) << "only once";
}

// Each value must survive encodeValue and decodeValue with its type as well as its value.
TEST(HistoryValues, EachValueReadsBackAsItWasHeld)
{
    // 9'007'199'254'740'993 is 2^53 + 1, which no double holds exactly, so it must stay an
    // integer; 3.0 must stay a real; the strings carry quotes, backslashes and control characters,
    // bytes that are not valid UTF-8, and non-ASCII letters.
    const db::Value values[] = {std::monostate{},
                                std::int64_t{9'007'199'254'740'993},
                                std::int64_t{-3},
                                3.0,
                                1e300,
                                std::string("\"quoted\\\"\n\t\x01"),
                                std::string("\xff\xfe bytes"),
                                std::string("Zoë 学")};
    for (const db::Value& value : values) {
        const std::string json = store::encodeValue(value);
        EXPECT_EQ(store::decodeValue(json), value) << json;
    }
}

} // namespace
