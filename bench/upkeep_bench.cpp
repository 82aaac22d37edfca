// The administrator's restore and import at 100 000 and 1 000 000 students, against the sqlite3
// shell doing the same work: for a restore, `PRAGMA integrity_check` of the backup, a copy of the
// records file aside and `.restore`; for an import, `.import --csv` into the same empty table.
// Each is counted by the kernel: CPU time (ours in this process, the shell's from its processes)
// and bytes written (block output, the journal included), and the import's peak memory is read
// in a fresh process of this benchmark that does nothing else.
#include "ProcessMemory.h"
#include "db/DataSource.h"
#include "db/Settings.h"
#include "store/ConnectionStrings.h"
#include "upkeep/Restore.h"
#include "upkeep/Setup.h"
#include "upkeep/Transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace api = upkeep;

void exec(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        throw std::runtime_error(error ? error : "?");
    sqlite3_close(db);
}

QTemporaryDir& folder()
{
    static QTemporaryDir root(QDir::currentPath() + "/kestran-upkeep-bench-XXXXXX");
    return root;
}

fs::path in(const std::string& name)
{
    return fs::path(folder().path().toStdString()) / name;
}

void fill(const fs::path& file, int students)
{
    exec(file,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(students) +
             ") INSERT INTO student (Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, "
             "Duration, Address) SELECT 'Student ' || i, 'Father ' || i, 'Mother ' || i, 'Female', "
             "'98765' || i, 's' || i || '@school.example', 'Computer Science', '3', i || ' Long Street, "
             "Some Town' FROM n");
}

// For each size: a records file, a sound backup of it (the file then changed a little, as a day's
// work would), an empty records file to import into, and the students as CSV.
struct Fixture {
    fs::path records;
    fs::path backup;
    fs::path empty;
    fs::path csv;
};

const Fixture& fixture(int students)
{
    static std::map<int, Fixture> made;
    if (const auto found = made.find(students); found != made.end())
        return found->second;
    const std::string size = std::to_string(students);
    Fixture f{in("records-" + size + ".mdb"), in("backup-" + size + ".mdb"), in("empty-" + size + ".mdb"),
              in("students-" + size + ".csv")};
    api::createRecordsFile(f.records);
    fill(f.records, students);
    api::exportCsv(f.records, api::Records::Students, f.csv);
    exec(f.records, "VACUUM INTO '" + f.backup.string() + "'");
    exec(f.records,
         "UPDATE student SET Course = 'Law' WHERE ID % 100 = 0; INSERT INTO student (Name) VALUES "
         "('after the backup')");
    api::createRecordsFile(f.empty);
    return made.emplace(students, f).first->second;
}

struct Usage {
    double cpuSeconds = 0;
    double bytesWritten = 0;
};

Usage usageOf(const rusage& r)
{
    return {static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6,
            static_cast<double>(r.ru_oublock) * 512};
}

Usage selfUsage()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return usageOf(r);
}

// Runs a program to its end and gives what it used; a failure stops the benchmark.
Usage run(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage r{};
    wait4(child, &status, 0, &r);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command[0] + " failed");
    return usageOf(r);
}

void report(benchmark::State& state, const Usage& used, const fs::path& file)
{
    state.counters["cpu_ms"] = benchmark::Counter(used.cpuSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["written_x_file"] = benchmark::Counter(used.bytesWritten / static_cast<double>(fs::file_size(file)),
                                                          benchmark::Counter::kAvgIterations);
    state.counters["file_mb"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
}

// What a restore leaves beside the records file: the file as it was, under its own name.
void removeKeptCopies(const fs::path& records)
{
    for (const auto& entry : fs::directory_iterator(records.parent_path()))
        if (entry.path().filename().string().starts_with(records.filename().string() + "."))
            fs::remove(entry.path());
}

void BM_restore(benchmark::State& state)
{
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    Usage used;
    for (auto _ : state) {
        const Usage before = selfUsage();
        api::restoreBackup(f.records, f.backup);
        const Usage after = selfUsage();
        used.cpuSeconds += after.cpuSeconds - before.cpuSeconds;
        used.bytesWritten += after.bytesWritten - before.bytesWritten;
        state.PauseTiming();
        removeKeptCopies(f.records);
        exec(f.records, "UPDATE student SET Course = 'Law' WHERE ID % 100 = 0");
        state.ResumeTiming();
    }
    report(state, used, f.records);
}

void BM_restore_shell(benchmark::State& state)
{
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    const fs::path aside = f.records.string() + ".aside";
    Usage used;
    for (auto _ : state) {
        for (const Usage& step : {run({"sqlite3", f.backup.string(), "PRAGMA integrity_check"}),
                                  run({"cp", f.records.string(), aside.string()}),
                                  run({"sqlite3", f.records.string(), ".restore " + f.backup.string()})}) {
            used.cpuSeconds += step.cpuSeconds;
            used.bytesWritten += step.bytesWritten;
        }
        state.PauseTiming();
        fs::remove(aside);
        exec(f.records, "UPDATE student SET Course = 'Law' WHERE ID % 100 = 0");
        state.ResumeTiming();
    }
    report(state, used, f.records);
}

// A fresh empty records file for each import.
fs::path emptyCopy(const Fixture& f)
{
    const fs::path target = in("import.mdb");
    fs::remove(target);
    fs::copy_file(f.empty, target);
    return target;
}

// Runs this benchmark again to import alone, and reads the peak it reports.
double importPeakMb(const char* self, const Fixture& f)
{
    const fs::path target = emptyCopy(f);
    const std::string out = in("peak.txt").string();
    const std::string command =
        std::string(self) + " --import-memory " + target.string() + " " + f.csv.string() + " > " + out;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("the import's own process failed");
    std::ifstream read(out);
    long before = 0, peak = 0;
    read >> before >> peak;
    return static_cast<double>(peak) / 1024;
}

const char* self = nullptr;

// Imports the students into a fresh empty records file in each iteration, the copying of that
// file not timed.
void importRuns(benchmark::State& state, const std::function<Usage(const Fixture&, const fs::path&)>& import)
{
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    Usage used;
    fs::path target;
    for (auto _ : state) {
        state.PauseTiming();
        target = emptyCopy(f);
        state.ResumeTiming();
        const Usage step = import(f, target);
        used.cpuSeconds += step.cpuSeconds;
        used.bytesWritten += step.bytesWritten;
    }
    report(state, used, target);
}

void BM_import(benchmark::State& state)
{
    importRuns(state, [](const Fixture& f, const fs::path& target) {
        const Usage before = selfUsage();
        api::importCsv(target, api::Records::Students, f.csv);
        const Usage after = selfUsage();
        return Usage{after.cpuSeconds - before.cpuSeconds, after.bytesWritten - before.bytesWritten};
    });
    state.counters["peak_mb"] = importPeakMb(self, fixture(static_cast<int>(state.range(0))));
}

void BM_import_shell(benchmark::State& state)
{
    importRuns(state, [](const Fixture& f, const fs::path& target) {
        return run({"sqlite3", target.string(), ".import --csv --skip 1 " + f.csv.string() + " student"});
    });
}

BENCHMARK(BM_restore)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_restore_shell)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_import)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_import_shell)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Records of their own, never the office's that this machine's settings may name.
    db::useSettings(db::Settings{});
    QCoreApplication app(argc, argv);
    try {
        if (argc == 4 && std::string(argv[1]) == "--import-memory") {
            const long before = bench::statusKb("VmRSS");
            api::importCsv(argv[2], api::Records::Students, argv[3]);
            std::printf("%ld %ld\n", before, bench::statusKb("VmHWM"));
            return 0;
        }
        self = argv[0];
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "upkeep_bench: %s\n", error.what());
        return 1;
    }
}
