// The administrator's export of 100 000 students as a spreadsheet against the same export as CSV
// and against deflating the same sheet alone, and the memory each export takes.
#include "ProcessMemory.h"
#include "db/Settings.h"
#include "upkeep/Setup.h"
#include "upkeep/Transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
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
    records(); // made once, before any timing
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

// The least the workbook's format costs at the export's level: the sheet's XML of the same rows
// (taken from an exported workbook beforehand, not timed) deflated at the export's level (2) with its
// checksum, as the export does, and nothing else: no reading of the records, no XML made, no file.
void BM_xlsx_floor(benchmark::State& state)
{
    const fs::path book = in("floor.xlsx");
    upkeep::exportXlsx(records(), upkeep::Records::Students, book);
    std::string xml;
    unzFile zip = unzOpen64(book.c_str());
    if (!zip || unzLocateFile(zip, "xl/worksheets/sheet1.xml", 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        throw std::runtime_error("no sheet in the exported workbook");
    std::string block(1 << 20, '\0');
    for (int got; (got = unzReadCurrentFile(zip, block.data(), static_cast<unsigned>(block.size()))) > 0;)
        xml.append(block.data(), static_cast<std::size_t>(got));
    unzCloseCurrentFile(zip);
    unzClose(zip);
    fs::remove(book);
    std::string out(1 << 18, '\0');
    for (auto _ : state) {
        z_stream deflater{};
        deflateInit2(&deflater, 2, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        uLong crc = crc32(0, nullptr, 0);
        std::size_t deflated = 0;
        for (std::size_t at = 0; at < xml.size(); at += 1 << 18) {
            const std::size_t piece = std::min<std::size_t>(1 << 18, xml.size() - at);
            auto* bytes = reinterpret_cast<Bytef*>(xml.data() + at);
            crc = crc32(crc, bytes, static_cast<uInt>(piece));
            deflater.next_in = bytes;
            deflater.avail_in = static_cast<uInt>(piece);
            const bool last = at + piece == xml.size();
            do {
                deflater.next_out = reinterpret_cast<Bytef*>(out.data());
                deflater.avail_out = static_cast<uInt>(out.size());
                deflate(&deflater, last ? Z_FINISH : Z_NO_FLUSH);
                deflated += out.size() - deflater.avail_out;
            } while (deflater.avail_out == 0);
        }
        deflateEnd(&deflater);
        benchmark::DoNotOptimize(crc);
        state.counters["file_mb"] = static_cast<double>(deflated) / (1 << 20);
        state.counters["xml_mb"] = static_cast<double>(xml.size()) / (1 << 20);
    }
}

BENCHMARK(BM_xlsx_floor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_export_csv)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_export_xlsx)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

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
            const long before = bench::statusKb("VmHWM");
            const bool xlsx = std::string(argv[2]) == "xlsx";
            (xlsx ? upkeep::exportXlsx : upkeep::exportCsv)(file, upkeep::Records::Students,
                                                            in(xlsx ? "m.xlsx" : "m.csv"));
            std::printf("%ld %ld\n", before, bench::statusKb("VmHWM"));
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
