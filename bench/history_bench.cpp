// What the history of changes costs: an update and an admission with their history against the
// same on a file without one (each a durable write of its own), one student's history read from
// a file of 1 000 000 changes as the list's "History…" reads it, and how much the file grows for
// each change against the bytes of the values changed.
#include "db/Connection.h"
#include "db/DataSource.h"
#include "db/Settings.h"
#include "db/Statement.h"
#include "store/History.h"
#include "store/Students.h"
#include "upkeep/Setup.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

void exec(const fs::path& file, const std::string& sql)
{
    db::Connection connection;
    connection.OpenFile(file);
    db::Statement(connection, sql).run();
}

// A records file of 1 000 students under a mount root of its own (the program's fixed path leads
// there), with a history or without one; `changes` changes in its history beforehand, spread over
// 100 000 students.
fs::path rootWith(bool history, int changes = 0)
{
    static std::map<std::pair<bool, int>, fs::path> made;
    if (const auto found = made.find({history, changes}); found != made.end())
        return found->second;
    const fs::path root =
        fs::path(scratch().path().toStdString()) / ((history ? "with-" : "without-") + std::to_string(changes));
    const fs::path file = db::mapDrivePath("D:\\Kestranwork\\kestran.mdb", root);
    upkeep::createRecordsFile(file);
    exec(file,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) INSERT INTO student "
         "(Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, Duration, Address) SELECT "
         "'Student ' || i, 'Father ' || i, 'Mother ' || i, 'Female', '98765' || i, 's' || i || "
         "'@school.example', 'Computer Science', '3', i || ' Long Street, Some Town' FROM n");
    if (!history)
        exec(file, "DROP TABLE history");
    if (changes > 0)
        exec(file,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(changes) +
                 ") INSERT INTO history (At, Account, Action, Table_name, Row_id, Field, Old_value, New_value) "
                 "SELECT '2026-01-01 00:00:00', 'clerk', 'edit', 'student', i % 100000, 'Name', "
                 "'\"Student ' || i || '\"', '\"Student ' || (i + 1) || '\"' FROM n");
    return made.emplace(std::pair{history, changes}, root).first->second;
}

void BM_update(benchmark::State& state)
{
    db::setMountRoot(rootWith(state.range(0) != 0));
    int n = 0;
    for (auto _ : state)
        store::updateStudentField(1 + n % 1000, "Name", "Renamed " + std::to_string(n++), [](bool) {});
    state.SetLabel(state.range(0) ? "with history" : "without");
}

void BM_admit(benchmark::State& state)
{
    db::setMountRoot(rootWith(state.range(0) != 0));
    int n = 0;
    for (auto _ : state) {
        const std::string name = "New " + std::to_string(n++);
        store::admitStudent({name, "Father", "Mother", "Female", "", "n@school.example", "Art", "3", "Town"});
    }
    state.SetLabel(state.range(0) ? "with history" : "without");
}

// One student's history among 1 000 000 changes, opened, read and closed as "History…" does.
void BM_row_history(benchmark::State& state)
{
    db::setMountRoot(rootWith(true, 1'000'000));
    std::size_t found = 0;
    for (auto _ : state)
        found = store::rowHistory("student", 4242).size();
    state.counters["changes_found"] = static_cast<double>(found);
}

// The file's growth for each update of a name, with and without a history, against the bytes of
// the old and new value the history has to keep.
void BM_growth(benchmark::State& state)
{
    constexpr int updates = 2000;
    const bool history = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path root = fs::path(scratch().path().toStdString()) / ("growth-" + std::to_string(history));
        fs::remove_all(root);
        const fs::path file = db::mapDrivePath("D:\\Kestranwork\\kestran.mdb", root);
        upkeep::createRecordsFile(file);
        exec(file,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) INSERT INTO "
             "student (Name) SELECT 'Student ' || i FROM n");
        if (!history)
            exec(file, "DROP TABLE history");
        exec(file, "VACUUM");
        db::setMountRoot(root);
        const auto before = fs::file_size(file);
        // Names of the same length each time, so that the student table itself does not grow.
        for (int i = 0; i < updates; ++i)
            store::updateStudentField(1 + i % 1000, "Name", "Student " + std::to_string(5000 + i), [](bool) {});
        state.counters["bytes_per_change"] =
            static_cast<double>(fs::file_size(file) - before) / static_cast<double>(updates);
        // "Student 1234" old and new, as JSON text with its quotes.
        state.counters["value_bytes"] = 2.0 * 14;
        state.ResumeTiming();
    }
    state.SetLabel(history ? "with history" : "without");
}

BENCHMARK(BM_update)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_admit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_row_history)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_growth)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Records of their own, never the office's that this machine's settings may name.
    db::useSettings(db::Settings{});
    QCoreApplication app(argc, argv);
    try {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "history_bench: %s\n", error.what());
        return 1;
    }
}
