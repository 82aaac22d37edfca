// What the day's backup costs the log-in on a records file of 100 000 students: the log-in from
// click to box on an ordinary day and on the first log-in of a day (the backup then runs beside
// it), the backup alone (copy and check), and a bare SQLite online backup of the same file
// without the check.
#include "Harness.h"

#include "db/DataSource.h"
#include "db/Settings.h"
#include "gui/MessageBox.h"
#include "gui/Screens.h"
#include "shell/Application.h"
#include "store/ConnectionStrings.h"
#include "store/Password.h"
#include "upkeep/Backup.h"
#include "upkeep/Setup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

const int students = 100000;

void exec(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        throw std::runtime_error(error ? error : "?");
    sqlite3_close(db);
}

// One records file for the run, in a temporary folder on the same disk as the program's.
const fs::path& records()
{
    static QTemporaryDir root(QDir::currentPath() + "/kestran-bench-XXXXXX");
    static const fs::path file = [] {
        db::setMountRoot(root.path().toStdString());
        const fs::path made = store::recordsFilePath();
        upkeep::createRecordsFile(made);
        exec(made,
             "INSERT INTO users VALUES ('clerk', '" + store::hashPassword("secret") +
                 "'); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(students) +
                 ") INSERT INTO student (Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, "
                 "Duration, Address) SELECT 'Student ' || i, 'Father ' || i, 'Mother ' || i, 'Female', "
                 "'98765' || i, 's' || i || '@school.example', 'Computer Science', '3', i || ' Long Street, "
                 "Some Town' FROM n");
        return made;
    }();
    return file;
}

benchmark::State* timing = nullptr;

void stopAtBox(const QString&, gui::BoxKind, const QString&)
{
    if (timing) {
        timing->PauseTiming();
        timing = nullptr;
    }
}

void logIn(benchmark::State& state, bool firstOfDay)
{
    const fs::path todays = upkeep::backupFolder(records()) / upkeep::backupName(upkeep::today());
    gui::Screen* screen = gui::show(gui::ScreenId::Form2);
    screen->findChild<QLineEdit*>("Text1")->setText("clerk");
    screen->findChild<QLineEdit*>("Text2")->setText("secret");
    auto* button = screen->findChild<QAbstractButton*>("Command2");
    double backupMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        upkeep::waitForBackup();
        if (firstOfDay)
            fs::remove(todays);
        else if (!fs::exists(todays))
            upkeep::dailyBackup(records(), upkeep::today());
        QCoreApplication::processEvents();
        timing = &state;
        state.ResumeTiming();
        QTest::mouseClick(button, Qt::LeftButton);
        // The menu that follows the box is not the log-in's.
        const auto boxed = std::chrono::steady_clock::now();
        gui::unload(gui::ScreenId::Form4);
        upkeep::waitForBackup();
        backupMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - boxed).count();
        state.ResumeTiming();
    }
    state.counters["after_box_ms"] = benchmark::Counter(backupMs, benchmark::Counter::kAvgIterations);
    gui::unload(gui::ScreenId::Form2);
}

void BM_login_ordinary(benchmark::State& state)
{
    logIn(state, false);
}

void BM_login_first_of_day(benchmark::State& state)
{
    logIn(state, true);
}

void BM_backup(benchmark::State& state)
{
    const fs::path dest = records().parent_path() / "bench-copy.mdb";
    for (auto _ : state) {
        // A backup never replaces a database: each copy goes to a free name, as the day's does.
        state.PauseTiming();
        fs::remove(dest);
        state.ResumeTiming();
        upkeep::backUp(records(), dest);
    }
    fs::remove(dest);
}

// SQLite's online backup of the same file into a new file, in one step, and nothing else.
void BM_floor_online_backup(benchmark::State& state)
{
    const fs::path dest = records().parent_path() / "bench-floor.mdb";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(dest);
        state.ResumeTiming();
        sqlite3* source = nullptr;
        sqlite3* copy = nullptr;
        sqlite3_open_v2(records().c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_open_v2(dest.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
        if (sqlite3_backup_step(backup, -1) != SQLITE_DONE)
            state.SkipWithError("the floor's backup failed");
        sqlite3_backup_finish(backup);
        sqlite3_close(copy);
        sqlite3_close(source);
    }
    fs::remove(dest);
}

BENCHMARK(BM_login_ordinary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_login_first_of_day)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_backup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_floor_online_backup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Records of their own, never the office's that this machine's settings may name.
    db::useSettings(db::Settings{});
    return bench::reportingFailure("backup_bench", [&] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        shell::initApplication();
        gui::setProgramEndHandler([] {});
        gui::setBoxHandler(stopAtBox);
        records();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    });
}
