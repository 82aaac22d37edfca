// Every action that touches the records file, against every fault the file meets in an office:
// the user is told what the file said, no success follows, nothing is left open or
// half-written, and the action works again once the fault is gone.
#include "Boxes.h"
#include "Faults.h"
#include "ScreenTest.h"

#include "db/Connection.h"
#include "gui/Screens.h"
#include "store/ConnectionStrings.h"
#include "store/Failure.h"
#include "store/Password.h"
#include "upkeep/Backup.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

// The full disk is made by an SQLite auto-extension. Once one has been registered, the leak
// checker of GCC 12's sanitizer runtime crashes at exit reading the thread's dynamic TLS (seen
// with an extension that does nothing, too). Leaks are checked by every other test program; here
// the address and undefined-behaviour checks stay on.
extern "C" const char* __asan_default_options() // NOLINT(bugprone-reserved-identifier): the runtime looks it up
{
    return "detect_leaks=0";
}

namespace {

namespace fs = std::filesystem;
using gui::ScreenId;

// Long enough that writing it needs pages the file does not have yet.
const QString longText(5000, 'x');

enum class Fault { MissingFile, ReadOnlyFile, Locked, DiskFull, Corrupt, MissingTable, MissingField };
enum class Outcome { Fails, Succeeds, Either };

struct Action {
    const char* name;
    const char* table;
    const char* field; // a field the action needs
    QString successPrompt; // empty: the action shows no box when it succeeds
    // Outcomes by fault, in the order of Fault.
    std::array<Outcome, 7> outcomes;
    std::function<void()> beforeFault; // what has to be on screen before the fault
    std::function<void()> run; // the user's clicks
    // For an action that shows no box when it succeeds: a query, and what it reads once the
    // action is done. Success is that, and no box.
    const char* writtenQuery = nullptr;
    const char* written = nullptr;
};

void fill(ScreenId id, std::initializer_list<std::pair<const char*, QString>> entries)
{
    gui::Screen* screen = gui::show(id);
    for (const auto& [name, text] : entries)
        test::control<QLineEdit>(screen, name)->setText(text);
}

void press(ScreenId id, const char* button)
{
    test::click(gui::loadedScreen(id), button);
}

QTableView* listGrid()
{
    return test::control<QTableView>(gui::loadedScreen(ScreenId::Form7), "DataGrid1");
}

constexpr auto F = Outcome::Fails;
constexpr auto S = Outcome::Succeeds;
constexpr auto E = Outcome::Either;

//                 missing  read-only  locked  disk full  corrupt  no table  no field
const Action actions[] = {
    {"LogIn",
     "users",
     "Password",
     "Login successful!",
     {F, S, F, S, F, F, F},
     {},
     [] {
         fill(ScreenId::Form2, {{"Text1", "clerk"}, {"Text2", "secret"}});
         press(ScreenId::Form2, "Command2");
     }},
    // A new hash is as long as the old one: it fits where the old one was, on a full disk too.
    {"ResetPassword",
     "users",
     "Password",
     "Password has been reset successfully.",
     {F, F, F, S, F, F, F},
     {},
     [] {
         fill(ScreenId::Form3, {{"Text1", "clerk"}, {"Text2", "secret"}, {"Text3", "secret"}});
         press(ScreenId::Form3, "Command1");
     }},
    {"SignUp",
     "users",
     "Password",
     "Success",
     {F, F, F, F, F, F, F},
     {},
     [] {
         fill(ScreenId::Form11, {{"Text1", longText}, {"Text2", "pw"}});
         press(ScreenId::Form11, "Command3");
     }},
    {"AdmitStudent",
     "student",
     "Course",
     "Success",
     {F, F, F, F, F, F, F},
     {},
     [] {
         fill(ScreenId::Form5,
              {{"Text1", longText}, {"Text4", "0123"}, {"Text5", "a@b"}, {"Text6", "BSc"}, {"Text8", "Street"}});
         press(ScreenId::Form5, "Command1");
     }},
    {"UpdateStudent",
     "student",
     "Course",
     "Record has been updated successfully.",
     {F, F, F, F, F, F, F},
     {},
     [] {
         fill(ScreenId::Form6, {{"Text1", "1"}, {"Text2", longText}});
         test::control<QComboBox>(gui::loadedScreen(ScreenId::Form6), "Combo1")->setEditText("Course");
         press(ScreenId::Form6, "Command1");
     }},
    {"RegisterTeacher",
     "Teacher",
     "Field",
     "Success",
     {F, F, F, F, F, F, F},
     {},
     [] {
         fill(ScreenId::Form8,
              {{"Text1", longText}, {"Text2", "0123"}, {"Text3", "a@b"}, {"Text4", "Maths"}, {"Text7", "Street"}});
         press(ScreenId::Form8, "Command1");
     }},
    // A deletion frees room in its table, and the bin's page has room for the row: it needs no new
    // page, so a full disk does not stop it. It names no field but the ID.
    {"DeleteStudent",
     "student",
     "Course",
     "success",
     {F, F, F, S, F, F, S},
     {},
     [] {
         fill(ScreenId::Form9, {{"Text1", "1"}});
         press(ScreenId::Form9, "Command1");
     }},
    {"DeleteTeacher",
     "Teacher",
     "Field",
     "success",
     {F, F, F, S, F, F, S},
     {},
     [] {
         fill(ScreenId::Form10, {{"Text1", "1"}});
         press(ScreenId::Form10, "Command1");
     }},
    // Reading needs neither a writable nor a roomy file, and shows whatever fields there are.
    {"LoadList",
     "student",
     "Course",
     "",
     {F, S, F, S, F, F, S},
     {},
     [] {
         gui::unload(ScreenId::Form7);
         QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         gui::show(ScreenId::Form7);
     }},
    // The list holds the file open from before the fault. A file moved away refuses the writes
    // of a connection that had it open; the page limit of a full disk only binds connections
    // opened after it. The damaged table pages are still in that connection's cache, but a new
    // name also goes into the index of names, which the list never read: the damage is found.
    // The list has the file open before the fault: a mode taken away afterwards leaves its open
    // handle writing (an ordinary account's read-only file), the immutable flag does not (root's).
    {"WriteBackListEdit",
     "student",
     "Name",
     "",
     {F, E, F, S, F, F, F},
     [] {
         gui::show(ScreenId::Form7);
         QTableView* grid = listGrid();
         grid->setCurrentIndex(grid->model()->index(0, 1));
         grid->model()->setData(grid->model()->index(0, 1), longText);
     },
     [] {
         QTableView* grid = listGrid();
         grid->setCurrentIndex(grid->model()->index(1, 1));
     },
     "SELECT length(Name) FROM student WHERE ID = 1",
     "5000"},
};

const char* faultNames[] = {"MissingFile", "ReadOnlyFile", "Locked",      "DiskFull",
                            "Corrupt",     "MissingTable", "MissingField"};

// The kind of failure the user is to be told of for each fault, in the order of Fault: each kind
// has words of its own.
constexpr store::FailureKind kindOf[] = {store::FailureKind::MissingFile, store::FailureKind::ReadOnly,
                                         store::FailureKind::Busy,        store::FailureKind::DiskFull,
                                         store::FailureKind::Damaged,     store::FailureKind::MissingTable,
                                         store::FailureKind::MissingField};

// What the file says for each fault: the detail line under the words.
std::vector<std::string> descriptionsOf(Fault fault, const Action& action)
{
    switch (fault) {
    case Fault::MissingFile:
        // A connection that had the file open before it was moved away is refused its writes.
        return {"unable to open database file", "attempt to write a readonly database"};
    case Fault::ReadOnlyFile:
        return {"attempt to write a readonly database", "disk I/O error"};
    case Fault::Locked:
        return {"database is locked"};
    case Fault::DiskFull:
        return {"database or disk is full"};
    case Fault::Corrupt:
        return {"database disk image is malformed", "file is not a database"};
    case Fault::MissingTable:
        return {std::string("no such table: ")};
    case Fault::MissingField:
        return {std::string("no such column: ")};
    }
    (void)action;
    return {};
}

class FaultTable : public test::ScreenTest, public ::testing::WithParamInterface<std::tuple<int, Fault>> {
protected:
    FaultTable()
    {
        db::Connection::setBusyTimeout(std::chrono::milliseconds(300));
        records.exec("INSERT INTO users VALUES ('clerk', '" + store::hashPassword("secret") +
                     "');"
                     "INSERT INTO student (Name, Course) VALUES ('Asha', 'BSc'), ('Ravi', 'BA'), ('Mina', 'MA');"
                     "INSERT INTO Teacher (Name, Field) VALUES ('T1', 'Maths'), ('T2', 'Art')");
        // The day's backup is not what this table is about: today's is there already, so that no
        // log-in starts one beside the actions, nor its box comes between them.
        const fs::path backups = upkeep::backupFolder(records.file());
        fs::create_directories(backups);
        std::ofstream(backups / upkeep::backupName(upkeep::today())).close();
    }
    ~FaultTable() override { db::Connection::setBusyTimeout(std::chrono::milliseconds(5000)); }

    // Puts the fault on; the returned object takes it off again when it goes. Nothing when this
    // machine cannot put the fault on.
    std::shared_ptr<void> apply(Fault fault, const Action& action)
    {
        const fs::path file = records.file();
        const std::string original = test::fileBytes(file);
        auto restore = [file, original] { std::ofstream(file, std::ios::binary | std::ios::trunc) << original; };
        switch (fault) {
        case Fault::MissingFile:
            fs::rename(file, file.string() + ".away");
            return undoBy([file] { fs::rename(file.string() + ".away", file); });
        case Fault::ReadOnlyFile:
            if (!records.setReadOnly(true))
                return nullptr;
            return undoBy([this] { records.setReadOnly(false); });
        case Fault::Locked:
            return std::make_shared<test::WriteLockHolder>(file);
        case Fault::DiskFull:
            return std::make_shared<test::DiskFull>(file);
        case Fault::Corrupt:
            test::corruptPages(file);
            return undoBy(restore);
        case Fault::MissingTable:
            records.exec(std::string("DROP TABLE ") + action.table);
            return undoBy(restore);
        case Fault::MissingField:
            // A file without the field has no index on it either (and SQLite drops no field an
            // index uses).
            for (const std::vector<std::string>& index :
                 records.rows(std::string("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                          "AND tbl_name = '") +
                              action.table + "'"))
                records.exec("DROP INDEX " + index[0]);
            records.exec(std::string("ALTER TABLE ") + action.table + " DROP COLUMN " + action.field);
            return undoBy(restore);
        }
        return nullptr;
    }

    static std::shared_ptr<void> undoBy(std::function<void()> undo)
    {
        return std::shared_ptr<void>(new int(0), [undo = std::move(undo)](void* p) {
            undo();
            delete static_cast<int*>(p);
        });
    }

    bool succeeded(const Action& action) const
    {
        for (const test::Box& box : boxes.boxes())
            if (box.kind == gui::BoxKind::Error || box.kind == gui::BoxKind::Warning)
                return false;
        if (action.writtenQuery)
            return boxes.boxes().empty() && fs::exists(records.file()) &&
                records.rows(action.writtenQuery) == test::Rows{{action.written}};
        if (action.successPrompt.isEmpty())
            return true;
        // A new row's ID follows its "Success" on a line of its own.
        return !boxes.boxes().empty() && boxes.boxes().back().prompt.section(u'\n', 0, 0) == action.successPrompt;
    }
};

TEST_P(FaultTable, TheUserIsToldAndNothingIsLeftOpenOrHalfWritten)
{
    const Action& action = actions[std::get<0>(GetParam())];
    const Fault fault = std::get<1>(GetParam());
    const fs::path file = records.file();
    const fs::path journal = file.string() + "-journal";
    const bool listStaysOpen = action.beforeFault || std::string(action.name) == "LoadList";

    if (action.beforeFault)
        action.beforeFault();
    {
        const std::shared_ptr<void> faulty = apply(fault, action);
        if (!faulty && fault == Fault::ReadOnlyFile)
            GTEST_SKIP() << "this file system cannot make the file read-only for root";
        const std::string before = fs::exists(file) ? test::fileBytes(file) : "";
        boxes.clear();
        action.run();

        // What the user read, kept in the test report (--gtest_output) for the fault table.
        RecordProperty(
            "told",
            boxes.boxes().empty()
                ? "(no box)"
                : (boxes.boxes().back().prompt.left(120) + " / " + boxes.boxes().back().title).toStdString());
        const Outcome expected = action.outcomes[static_cast<std::size_t>(fault)];
        const bool ok = succeeded(action);
        if (expected != Outcome::Either) {
            EXPECT_EQ(ok, expected == Outcome::Succeeds) << "boxes: " << ::testing::PrintToString(boxes.boxes());
        }
        if (!ok) {
            ASSERT_FALSE(boxes.boxes().empty());
            const test::Box& told = boxes.boxes().back();
            EXPECT_EQ(told.kind, gui::BoxKind::Error);
            EXPECT_TRUE(told.prompt.contains(gui::failureWords(kindOf[static_cast<int>(fault)])))
                << "not told as " << store::kindName(kindOf[static_cast<int>(fault)]) << ": "
                << told.prompt.toStdString();
            EXPECT_TRUE(told.prompt.contains(QString::fromStdString(store::recordsFileName())) &&
                        told.prompt.contains(QString::fromStdString(file.string())))
                << "the file is not named as the user knows it and where it is: " << told.prompt.toStdString();
            const QString detail = test::detailLine(told.prompt);
            bool named = false;
            for (const std::string& description : descriptionsOf(fault, action)) {
                const QString expected = QString::fromStdString(description);
                named = named || detail == expected || (expected.endsWith(": ") && detail.startsWith(expected));
            }
            EXPECT_TRUE(named) << "the detail line is not the file's description: " << detail.toStdString();
            for (const test::Box& box : boxes.boxes()) {
                EXPECT_NE(box.prompt.section(u'\n', 0, 0), action.successPrompt) << "a success box after a failure";
            }
            EXPECT_EQ(fs::exists(file) ? test::fileBytes(file) : "", before) << "the file changed";
            if (action.writtenQuery) {
                EXPECT_EQ(listGrid()->model()->index(0, 1).data().toString(), longText)
                    << "the change is not on the screen any more";
            }
        }
        // Only the list may hold its connection, and only while it is loaded.
        EXPECT_LE(db::Connection::openCount(), listStaysOpen ? 1 : 0) << "a connection was left open";
        // A file made read-only under a connection that had begun writing to it cannot take its
        // old pages back: SQLite keeps the journal, and the next connection rolls it back.
        if (!(fault == Fault::ReadOnlyFile && action.beforeFault)) {
            EXPECT_FALSE(fs::exists(journal)) << "a journal was left behind";
        }
        if (fault == Fault::MissingFile) {
            EXPECT_FALSE(fs::exists(file)) << "the program made a records file of its own";
        }
    }
    // A change the list still holds is thrown away, so that it is typed afresh below.
    boxes.answer = [](const test::Box& box) {
        return box.title == "Unsaved Changes" ? gui::BoxChoice::ThrowAway : box.choices.last();
    };
    test::unloadAllScreens();
    boxes.answer = nullptr;
    EXPECT_EQ(db::Connection::openCount(), 0) << "a screen kept its connection after it went";
    EXPECT_EQ(test::integrityCheck(file), "ok");
    EXPECT_FALSE(fs::exists(journal));

    // Once the fault is gone, the same action works. A deletion that went through despite the
    // fault needs its row back to find.
    records.exec("INSERT OR IGNORE INTO student (ID, Name, Course) VALUES (1, 'Asha', 'BSc');"
                 "INSERT OR IGNORE INTO Teacher (ID, Name, Field) VALUES (1, 'T1', 'Maths')");
    boxes.clear();
    if (action.beforeFault)
        action.beforeFault();
    action.run();
    EXPECT_TRUE(succeeded(action)) << "after the fault: " << ::testing::PrintToString(boxes.boxes());
    test::unloadAllScreens();
    EXPECT_EQ(test::integrityCheck(file), "ok");
}

INSTANTIATE_TEST_SUITE_P(EveryActionEveryFault, FaultTable,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(actions))),
                                            ::testing::Values(Fault::MissingFile, Fault::ReadOnlyFile, Fault::Locked,
                                                              Fault::DiskFull, Fault::Corrupt, Fault::MissingTable,
                                                              Fault::MissingField)),
                         [](const auto& info) {
                             return std::string(actions[std::get<0>(info.param)].name) + "_" +
                                 faultNames[static_cast<int>(std::get<1>(info.param))];
                         });

} // namespace
