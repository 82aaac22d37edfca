// A change typed into the list that the records file could not take before the program was ended
// (busy at a shutdown): kept in a file of the account's own, and offered back at the next opening
// of the list, where the user puts it back into the grid or throws it away.
#include "StudentListScreen.h"

#include "Boxes.h"
#include "Faults.h"

#include "shell/Shutdown.h"
#include "store/ConnectionStrings.h"
#include "store/StudentListKept.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using gui::BoxChoice;
using test::answers;
using test::NameColumn;
using test::Rows;
using test::StudentListScreen;

const QList<BoxChoice> putBackThrowAwayNotNow{BoxChoice::PutBack, BoxChoice::ThrowAway, BoxChoice::NotNow};

std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KeptChanges : public StudentListScreen {
protected:
    KeptChanges()
    {
        db::Connection::setBusyTimeout(std::chrono::milliseconds(200));
        admit({"Ann", "Bob"});
    }
    ~KeptChanges() override
    {
        std::error_code ignored;
        fs::remove(kept().file(), ignored);
        db::Connection::setBusyTimeout(std::chrono::milliseconds(5000));
    }
    static store::KeptEdits kept() { return store::KeptEdits(store::recordsFilePath()); }

    // The list open with "Anne" typed over the first name and "Law" over its course, then ended
    // by the system while another copy holds the file.
    void endedWhileBusy()
    {
        boxes.answer = nullptr;
        Form7* form = open();
        typeInCell(form, 0, 7, "Law");
        typeInCell(form, 0, NameColumn, "Anne");
        const test::WriteLockHolder anotherCopy(records.file());
        testing::internal::CaptureStderr();
        {
            const gui::Unattended systemEnds;
            gui::unload(gui::ScreenId::Form7);
        }
        said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form7), nullptr);
        test::settle();
        boxes.clear();
    }
    std::string said;
};

TEST_F(KeptChanges, WhatTheFileCouldNotTakeAtTheEndIsKeptPrivatelyAndPutBackWhenTheUserChooses)
{
    endedWhileBusy();
    EXPECT_EQ(records.rows("SELECT Name, Course FROM student ORDER BY ID"), (Rows{{"Ann", "Art"}, {"Bob", "Art"}}));
    const fs::path file = kept().file();
    struct stat status = {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0) << "nothing kept at " << file;
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_uid, ::geteuid());
    ASSERT_EQ(::stat(file.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "the folder made for it is the account's alone";
    EXPECT_NE(said.find("kept in " + file.string()), std::string::npos) << said;
    EXPECT_EQ(said.find("Anne"), std::string::npos) << "what was typed stays off standard error";
    // The file names its records file and holds the typed cells alone.
    const std::string text = fileText(file);
    EXPECT_NE(text.find(fs::weakly_canonical(records.file()).string()), std::string::npos) << text;
    EXPECT_NE(text.find("Anne"), std::string::npos);
    EXPECT_EQ(text.find("Bob"), std::string::npos) << "a row not typed in is not kept: " << text;
    EXPECT_EQ(kept().read(),
              (std::vector<store::KeptRow>{{{store::Stored::Integer, "1"},
                                            {{"Name", {store::Stored::Text, "Ann"}, "Anne"},
                                             {"Course", {store::Stored::Text, "Art"}, "Law"}}}}));

    // The next opening offers it; Put Back shows it as a change not saved yet.
    boxes.answer = answers({BoxChoice::PutBack});
    Form7* form = open();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Changes Kept");
    EXPECT_EQ(boxes.boxes()[0].kind, gui::BoxKind::Warning);
    EXPECT_EQ(boxes.boxes()[0].choices, putBackThrowAwayNotNow);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains("\nStudent 1: Name \"Anne\", Course \"Law\"\n"))
        << boxes.boxes()[0].prompt.toStdString();
    EXPECT_EQ(cell(form, 0, NameColumn), "Anne");
    EXPECT_EQ(cell(form, 0, 7), "Law");
    EXPECT_EQ(model(form)->headerData(0, Qt::Vertical).toString(), "!");
    EXPECT_TRUE(model(form)->index(0, NameColumn).data(Qt::ToolTipRole).toString().contains("last ended"));
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Ann"}, {"Bob"}}));
    EXPECT_TRUE(fs::exists(file)) << "kept until it is saved";

    // Written as any typed change, when the row is left.
    boxes.clear();
    QTest::keyClick(grid(form), Qt::Key_Down);
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    EXPECT_EQ(records.rows("SELECT Name, Course FROM student ORDER BY ID"), (Rows{{"Anne", "Law"}, {"Bob", "Art"}}));
    test::click(form, "Command1");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(fs::exists(file)) << "nothing is left to keep";
    test::settle();
    open();
    EXPECT_TRUE(boxes.boxes().empty()) << "offered once";
}

TEST_F(KeptChanges, ThrowAwayDropsThemAndNotNowKeepsThemForTheNextOpening)
{
    endedWhileBusy();
    const std::string before = test::fileBytes(records.file());

    boxes.answer = answers({BoxChoice::NotNow});
    Form7* form = open();
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(cell(form, 0, NameColumn), "Ann");
    EXPECT_EQ(model(form)->headerData(0, Qt::Vertical).toString(), QStringLiteral("▶"));
    test::click(form, "Command1");
    EXPECT_EQ(boxes.boxes().size(), 1u) << "nothing typed on this visit";
    EXPECT_TRUE(fs::exists(kept().file()));
    test::settle();

    boxes.clear();
    boxes.answer = answers({BoxChoice::ThrowAway});
    form = open();
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(cell(form, 0, NameColumn), "Ann");
    EXPECT_FALSE(fs::exists(kept().file()));
    test::click(form, "Command1");
    test::settle();
    boxes.clear();
    open();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(test::fileBytes(records.file()), before);
}

// Put back against what the row held when it was typed: a change made meanwhile by someone else
// is never overwritten, and the user is shown both.
TEST_F(KeptChanges, AChangeMadeMeanwhileIsNeverOverwrittenByAKeptOne)
{
    const QString conflict = "The row was changed or deleted by someone else since you typed your change, before the "
                             "program was last ended; your change was not saved.";
    struct Case {
        const char* meanwhile;
        QString told; // empty: no box
        Rows fileAfter;
    } const cases[] = {
        {"UPDATE student SET Course = 'Maths' WHERE ID = 1",
         conflict +
             "\n\nThe file now holds:\nName: \"Ann\"\nCourse: \"Maths\"\n\nYou typed:\nName: \"Anne\"\nCourse: \"Law\"",
         {{"Ann", "Maths"}, {"Bob", "Art"}}},
        {"DELETE FROM student WHERE ID = 1",
         conflict + "\n\nThe file no longer holds this student.\n\nYou typed:\nName: \"Anne\"\nCourse: \"Law\"",
         {{"Bob", "Art"}}},
        // Someone typed the same: nothing is left to do.
        {"UPDATE student SET Name = 'Anne', Course = 'Law' WHERE ID = 1", "", {{"Anne", "Law"}, {"Bob", "Art"}}},
        // Another field changed meanwhile: the kept ones still go in.
        {"UPDATE student SET Mobile_no = '0123' WHERE ID = 1", "", {{"Anne", "Law"}, {"Bob", "Art"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        records.exec("DELETE FROM student; DELETE FROM sqlite_sequence");
        admit({"Ann", "Bob"});
        endedWhileBusy();
        records.exec(c.meanwhile);
        boxes.answer = answers({BoxChoice::PutBack, BoxChoice::Save});
        Form7* form = open();
        if (c.told.isEmpty()) {
            EXPECT_EQ(boxes.boxes().size(), 1u) << testing::PrintToString(boxes.boxes());
        } else {
            ASSERT_EQ(boxes.boxes().size(), 2u) << testing::PrintToString(boxes.boxes());
            EXPECT_EQ(boxes.boxes()[1], test::box(c.told, gui::BoxKind::Error, "Record Not Saved"));
        }
        form->close();
        EXPECT_EQ(records.rows("SELECT Name, Course FROM student ORDER BY ID"), c.fileAfter);
        EXPECT_FALSE(fs::exists(kept().file())) << "each kept change is dealt with";
        test::unloadAllScreens();
        boxes.clear();
    }
}

TEST_F(KeptChanges, AnotherRecordsFilesChangesAreNotOfferedAndAnUnsafeFileIsNotRead)
{
    endedWhileBusy();
    const fs::path file = kept().file();
    const std::string ours = fileText(file);

    // Changes naming another records file, found where this one's would be.
    {
        std::string other = ours;
        const std::string name = fs::weakly_canonical(records.file()).string();
        other.replace(other.find(name), name.size(), "/elsewhere/kestran.mdb");
        std::ofstream(file, std::ios::trunc) << other;
        Form7* form = open();
        EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
        test::click(form, "Command1");
        EXPECT_EQ(fileText(file), other) << "left as it was";
        test::settle();
    }

    // A file others may read, a link, a file of nonsense: not read, not changed, and the user told.
    const fs::path elsewhere = file.string() + ".target";
    const std::function<void()> unsafe[] = {
        [&] {
            std::ofstream(file, std::ios::trunc) << ours;
            fs::permissions(file, fs::perms(0644));
        },
        [&] {
            fs::remove(file);
            std::ofstream(elsewhere) << ours;
            fs::permissions(elsewhere, fs::perms(0600));
            fs::create_symlink(elsewhere, file);
        },
        [&] {
            fs::remove(file);
            std::ofstream(file) << "{\"version\": 1, \"records\": 5}";
            fs::permissions(file, fs::perms(0600));
        },
    };
    for (const auto& make : unsafe) {
        make();
        const std::string before = fileText(file);
        boxes.clear();
        Form7* form = open();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].title, "Changes Kept");
        EXPECT_TRUE(boxes.boxes()[0].prompt.contains("cannot be read now")) << boxes.boxes()[0].prompt.toStdString();
        EXPECT_EQ(boxes.boxes()[0].choices, QList<BoxChoice>{BoxChoice::Ok});
        EXPECT_EQ(cell(form, 0, NameColumn), "Ann");
        test::click(form, "Command1");
        test::settle();
        EXPECT_EQ(fileText(file), before);
    }
    fs::remove(elsewhere);
}

// The desktop session's end: what the file will not take stays on the screen and is kept as well,
// in case the session ends the program; saved later, nothing stays kept.
TEST_F(KeptChanges, TheSessionsEndKeepsWhatCannotBeWrittenUntilItIs)
{
    Form7* form = open();
    typeInCell(form, 0, NameColumn, "Anne");
    {
        const test::WriteLockHolder anotherCopy(records.file());
        testing::internal::CaptureStderr();
        shell::writePendingForSessionEnd();
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(cell(form, 0, NameColumn), "Anne");
    ASSERT_EQ(kept().read().size(), 1u);
    boxes.answer = answers({BoxChoice::Save});
    EXPECT_TRUE(form->close());
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Anne"}, {"Bob"}}));
    EXPECT_FALSE(fs::exists(kept().file()));
}

// Two copies of the program on one records file: each takes out only what it put in.
TEST(KeptEdits, EachRunReplacesOnlyItsOwnAndValuesComeBackByteForByte)
{
    const test::TempRecords records;
    const store::KeptEdits kept(records.file());
    const store::KeptRow first{{store::Stored::Integer, "1"},
                               {{"Name", {store::Stored::Text, std::string("J\xe9r\xf4me")}, "Jérôme"},
                                {"Mobile_no", {store::Stored::Real, "0.1"}, "0123"},
                                {"Address", {store::Stored::Null, ""}, "Flat 10\n\"Main\" Street"}}};
    const store::KeptRow second{{store::Stored::Text, "x"}, {{"Name", {store::Stored::Text, "Bob"}, "Bobby"}}};
    const mode_t umask = ::umask(0);
    kept.replace({}, {first});
    ::umask(umask);
    struct stat status = {};
    ASSERT_EQ(::stat(kept.file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "whatever the umask";
    EXPECT_EQ(kept.read(), std::vector<store::KeptRow>{first});

    kept.replace({}, {second});
    EXPECT_EQ(kept.read(), (std::vector<store::KeptRow>{first, second}));
    kept.replace({first}, {});
    EXPECT_EQ(kept.read(), std::vector<store::KeptRow>{second});
    kept.replace({second}, {});
    EXPECT_FALSE(fs::exists(kept.file()));
    EXPECT_TRUE(kept.read().empty());

    // A folder that others may change is not used.
    const fs::path folder = kept.file().parent_path();
    fs::permissions(folder, fs::perms(0777));
    EXPECT_THROW(kept.replace({}, {first}), std::runtime_error);
    EXPECT_FALSE(fs::exists(kept.file()));
    fs::permissions(folder, fs::perms(0700));
}

} // namespace
