// The administrator's export of 100 000 students as a spreadsheet against the same export as CSV
// and against libxlsxwriter writing the same cells alone, and the memory each export takes.
#include "db/Settings.h"
#include "upkeep/Setup.h"
#include "upkeep/Transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

QTemporaryDir& folder()
{
    static QTemporaryDir root(QDir::currentPath() + "/kestran-transfer-bench-XXXXXX");
    return root;
}

fs::path in(const std::string& name)
{
    return fs::path(folder().path().toStdString()) / name;
}

int students()
{
    const char* set = std::getenv("KESTRAN_BENCH_STUDENTS");
    return set ? std::atoi(set) : 100000;
}

// A records file of students of everyday length, made once.
const fs::path& records()
{
    static const fs::path file = [] {
        const fs::path made = in("records.mdb");
        upkeep::createRecordsFile(made);
        sqlite3* db = nullptr;
        sqlite3_open_v2(made.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(students()) +
            ") INSERT INTO student (Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, Duration, "
            "Address) SELECT 'Student ' || i, 'Father ' || i, 'Mother ' || i, 'Female', '098765' || i, 's' || i || "
            "'@school.example', 'Computer Science', '3', i || ' Long Street, Some Town' FROM n";
        if (sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_close(db);
        return made;
    }();
    return file;
}

template <std::int64_t (*Export)(const fs::path&, upkeep::Records, const fs::path&)>
void exportRuns(benchmark::State& state, const char* name)
{
    const fs::path out = in(name);
    for (auto _ : state) {
        Export(records(), upkeep::Records::Students, out);
        state.PauseTiming();
        state.counters["file_mb"] = static_cast<double>(fs::file_size(out)) / (1 << 20);
        fs::remove(out);
        state.ResumeTiming();
    }
}

void BM_export_csv(benchmark::State& state)
{
    exportRuns<&upkeep::exportCsv>(state, "students.csv");
}

void BM_export_xlsx(benchmark::State& state)
{
    exportRuns<&upkeep::exportXlsx>(state, "students.xlsx");
}

// The least a spreadsheet of the same rows costs through libxlsxwriter: the values read beforehand
// (not timed), each written as a text cell in constant memory, the workbook closed.
void BM_xlsx_floor(benchmark::State& state)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(records().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM student ORDER BY ID", -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(select); ++i)
            row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, i)));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    const fs::path out = in("floor.xlsx");
    std::string tmp = folder().path().toStdString();
    for (auto _ : state) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmp.data();
        lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        lxw_row_t r = 0;
        for (const auto& row : rows) {
            ++r;
            worksheet_write_number(sheet, r, 0, std::stod(row[0]), nullptr);
            for (std::size_t c = 1; c < row.size(); ++c)
                worksheet_write_string(sheet, r, static_cast<lxw_col_t>(c), row[c].c_str(), nullptr);
        }
        workbook_close(book);
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_xlsx_floor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_export_csv)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_export_xlsx)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string start = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.starts_with(start))
            return std::stol(line.substr(start.size()));
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Records of their own, never the office's that this machine's settings may name.
    db::useSettings(db::Settings{});
    QCoreApplication app(argc, argv);
    try {
        // transfer_bench --export-memory csv|xlsx: one export in a fresh process, then the
        // resident memory before it and the peak, in kB.
        if (argc == 3 && std::string(argv[1]) == "--export-memory") {
            const fs::path& file = records();
            const long before = statusKb("VmHWM");
            const bool xlsx = std::string(argv[2]) == "xlsx";
            (xlsx ? upkeep::exportXlsx : upkeep::exportCsv)(file, upkeep::Records::Students,
                                                            in(xlsx ? "m.xlsx" : "m.csv"));
            std::printf("%ld %ld\n", before, statusKb("VmHWM"));
            return 0;
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "transfer_bench: %s\n", error.what());
        return 1;
    }
}
