// The system ends the program: SIGTERM, SIGINT or SIGHUP, or the desktop session's end, with an
// edit typed into the student list and not yet written.
#include "Faults.h"
#include "ScreenTest.h"

#include "db/Connection.h"
#include "gui/MessageBox.h"
#include "gui/Screens.h"
#include "shell/Shutdown.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <optional>

namespace {

using test::Rows;

constexpr int NameColumn = 1;

class Shutdown : public test::ScreenTest, public ::testing::WithParamInterface<int> {
protected:
    Shutdown()
    {
        shell::handleShutdown();
        db::Connection::setBusyTimeout(std::chrono::milliseconds(200));
        records.exec("INSERT INTO student (Name) VALUES ('Ann'), ('Bob')");
    }
    ~Shutdown() override { db::Connection::setBusyTimeout(std::chrono::milliseconds(5000)); }

    // The list open with "Anne" typed over the first name, the editor still open.
    QTableView* typeInList()
    {
        auto* grid = test::control<QTableView>(gui::show(gui::ScreenId::Form7), "DataGrid1");
        const QModelIndex name = grid->model()->index(0, NameColumn);
        grid->setCurrentIndex(name);
        grid->edit(name);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(name));
        EXPECT_NE(editor, nullptr);
        if (editor)
            editor->setText("Anne");
        return grid;
    }
    void expectEnded()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return programEnds > 0; }, 10000));
        test::settle();
        EXPECT_EQ(programEnds, 1);
        EXPECT_EQ(gui::loadedCount(), 0);
        EXPECT_EQ(db::Connection::openCount(), 0);
    }
};

TEST_P(Shutdown, APendingEditIsWrittenThenTheProgramEnds)
{
    typeInList();
    ::testing::internal::CaptureStderr();
    std::raise(GetParam());
    expectEnded();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("kestran: ending on ") + strsignal(GetParam()) + "\n");
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Anne"}, {"Bob"}}));
    EXPECT_TRUE(boxes.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(TermIntHup, Shutdown, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return test::caseName(info.index, sigabbrev_np(info.param)); });

TEST_F(Shutdown, AnEditTheFileCannotTakeIsReportedOnStandardErrorAndTheProgramStillEnds)
{
    const std::string before = test::fileBytes(records.file());
    typeInList();
    ::testing::internal::CaptureStderr();
    {
        const test::WriteLockHolder anotherCopy(records.file());
        std::raise(SIGTERM);
        expectEnded();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("kestran: Record Not Saved: Your change to student 1 was not saved.\n"), std::string::npos)
        << said;
    EXPECT_NE(said.find("database is locked"), std::string::npos) << said;
    EXPECT_EQ(said.find("Anne"), std::string::npos) << "what was typed stays off standard error";
    EXPECT_EQ(test::fileBytes(records.file()), before);
}

// A row kept unsaved earlier does not stop the rows after it from being written at the end.
TEST_F(Shutdown, EveryPendingRowIsTriedAndEachOneNotWrittenIsReported)
{
    records.exec("CREATE TRIGGER no_digits BEFORE UPDATE OF Name ON student WHEN NEW.Name GLOB '*[0-9]*' "
                 "BEGIN SELECT RAISE(ABORT, 'a name has no digits'); END");
    auto* grid = test::control<QTableView>(gui::show(gui::ScreenId::Form7), "DataGrid1");
    QAbstractItemModel* model = grid->model();
    grid->setCurrentIndex(model->index(0, NameColumn));
    model->setData(model->index(0, NameColumn), "Ann2");
    // Leaving the row: the file refuses it, and the user keeps it in the row (the box's last choice).
    grid->setCurrentIndex(model->index(1, NameColumn));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    model->setData(model->index(1, NameColumn), "Bobby");

    ::testing::internal::CaptureStderr();
    std::raise(SIGTERM);
    expectEnded();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Ann"}, {"Bobby"}}));
    EXPECT_NE(said.find("Your change to student 1 was not saved."), std::string::npos) << said;
}

// A box waiting for the user when the signal comes is closed as Cancel would close it (the change
// kept), and the end waits for it to return before unloading the list.
TEST_F(Shutdown, ABoxOpenWhenTheSignalComesIsClosedFirst)
{
    QTableView* grid = typeInList();
    std::optional<test::WriteLockHolder> anotherCopy(records.file());
    const gui::BoxHandler recorder = gui::setBoxHandler(gui::BoxHandler());
    QTimer::singleShot(0, [&anotherCopy] {
        ASSERT_NE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
        anotherCopy.reset();
        std::raise(SIGTERM);
    });
    QTest::keyClick(grid, Qt::Key_Down);
    gui::setBoxHandler(recorder);
    EXPECT_EQ(gui::openBoxes(), 0);
    expectEnded();
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Anne"}, {"Bob"}}));
}

TEST_F(Shutdown, TheSessionsEndWritesWhatIsPendingAndLeavesTheListUp)
{
    QTableView* grid = typeInList();
    shell::writePendingForSessionEnd();
    EXPECT_EQ(records.rows("SELECT Name FROM student ORDER BY ID"), (Rows{{"Anne"}, {"Bob"}}));
    EXPECT_EQ(programEnds, 0);
    EXPECT_NE(gui::loadedScreen(gui::ScreenId::Form7), nullptr);
    EXPECT_EQ(grid->currentIndex().row(), 0) << "the user's place is kept";

    // A change the file cannot take stays on the screen, marked, with the reason on standard error.
    grid->model()->setData(grid->model()->index(1, NameColumn), "Bobby");
    ::testing::internal::CaptureStderr();
    {
        const test::WriteLockHolder anotherCopy(records.file());
        shell::writePendingForSessionEnd();
    }
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Your change to student 2 was not saved."),
              std::string::npos);
    EXPECT_EQ(grid->model()->index(1, NameColumn).data().toString(), "Bobby");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Vertical).toString(), "!");
    EXPECT_FALSE(gui::unattended());
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

} // namespace
