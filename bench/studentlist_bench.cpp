// The list of all students with 1 000, 10 000 and 100 000 students in the file, in one run:
//   floor        a bare SQLite loop reading every row and field of the table;
//   qsqlmodel    a stock QSqlTableModel fetching every row;
//   studentlist  our list, from gui::show(Form7) to the grid's first page painted;
//   snapshot     our copy of the table alone (the store's read, no screen), and the memory it
//                takes against the table's text bytes.
// The summary at the end gives the ratios the list is held to, by CPU time: everything here runs
// on one thread, and CPU time holds steady on a machine busy with other work.
#include "db/DataSource.h"
#include "gui/MessageBox.h"
#include "gui/Screens.h"
#include "shell/Application.h"
#include "store/ConnectionStrings.h"
#include "store/Setup.h"
#include "store/StudentList.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlTableModel>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Handle = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Handle openFile(const std::string& path)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    return Handle(raw, &sqlite3_close);
}

void run(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// A records file of its own (its own mount root) holding `count` students of everyday length.
struct Records {
    QTemporaryDir root;
    std::string path;
    std::size_t textBytes = 0;

    explicit Records(int count)
    {
        db::setMountRoot(root.path().toStdString());
        path = db::sqliteFileName(store::recordsFilePath());
        store::createRecordsFile(path);
        Handle db = openFile(path);
        static const std::array<const char*, 8> first{"Aarav",  "Priya", "Rohan", "Ananya",
                                                      "Vikram", "Meera", "Arjun", "Kavya"};
        static const std::array<const char*, 6> last{"Sharma", "Iyer", "Patel", "Fernandes", "Reddy", "Mukherjee"};
        static const std::array<const char*, 5> courses{"B.Sc. Computer Science", "B.Com", "BBA", "B.A. English",
                                                        "Diploma in Mechanical Engineering"};
        run(db.get(), "BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db.get(),
                           "INSERT INTO student (Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, "
                           "Duration, Address) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        for (int i = 0; i < count; ++i) {
            const std::string surname = last[i % last.size()];
            const std::string name = std::string(first[i % first.size()]) + " " + surname;
            const std::array<std::string, 9> values{
                name,
                std::string(first[(i + 3) % first.size()]) + " " + surname,
                std::string(first[(i + 5) % first.size()]) + " " + surname,
                i % 2 ? "Female" : "Male",
                std::to_string(9000000000LL + i * 7919LL % 999999937LL),
                "student" + std::to_string(i) + "@example.org",
                courses[i % courses.size()],
                std::to_string(2 + i % 3),
                std::to_string(1 + i % 250) + ", " + surname + " Road, Bengaluru - 5600" + std::to_string(10 + i % 90),
            };
            for (int v = 0; v < 9; ++v)
                sqlite3_bind_text(insert, v + 1, values[v].c_str(), static_cast<int>(values[v].size()),
                                  SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        run(db.get(), "COMMIT");
    }
};

Records& recordsWith(int count)
{
    static std::map<int, std::unique_ptr<Records>> made;
    auto& records = made[count];
    if (!records)
        records = std::make_unique<Records>(count);
    db::setMountRoot(records->root.path().toStdString());
    return *records;
}

void floor(benchmark::State& state)
{
    Records& records = recordsWith(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        Handle db = openFile(records.path);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT * FROM Student", -1, &select, nullptr);
        bytes = 0;
        const int columns = sqlite3_column_count(select);
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                benchmark::DoNotOptimize(sqlite3_column_text(select, i));
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, i));
            }
        }
        sqlite3_finalize(select);
    }
    records.textBytes = bytes;
    state.counters["text_bytes"] = static_cast<double>(bytes);
}

void qsqlmodel(benchmark::State& state)
{
    Records& records = recordsWith(static_cast<int>(state.range(0)));
    QSqlDatabase db = QSqlDatabase::contains("bench") ? QSqlDatabase::database("bench", false)
                                                      : QSqlDatabase::addDatabase("QSQLITE", "bench");
    db.setDatabaseName(QString::fromStdString(records.path));
    for (auto _ : state) {
        if (!db.open())
            state.SkipWithError("QSQLITE cannot open the file");
        {
            QSqlTableModel model(nullptr, db);
            model.setTable("student");
            model.select();
            while (model.canFetchMore())
                model.fetchMore();
            benchmark::DoNotOptimize(model.rowCount());
        }
        db.close();
    }
}

void studentlist(benchmark::State& state)
{
    recordsWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        gui::Screen* list = gui::show(gui::ScreenId::Form7);
        auto* grid = list->findChild<QTableView*>("DataGrid1");
        benchmark::DoNotOptimize(grid->grab());
        if (grid->model()->rowCount() != state.range(0))
            state.SkipWithError("the list does not hold every student");
        state.PauseTiming();
        gui::unload(gui::ScreenId::Form7);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void snapshot(benchmark::State& state)
{
    Records& records = recordsWith(static_cast<int>(state.range(0)));
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        store::StudentList list;
        list.open();
        // The connection's page cache goes with it; what stays is the copy of the table.
        list.close();
        state.PauseTiming();
        bytes = static_cast<double>(mallinfo2().uordblks - before);
        state.ResumeTiming();
    }
    state.counters["snapshot_bytes"] = bytes;
    state.counters["per_text_byte"] = bytes / static_cast<double>(records.textBytes);
}

constexpr std::array<int, 3> sizes{1000, 10000, 100000};

void registerAll()
{
    // The floor goes first: it counts the text bytes the snapshot is compared with.
    for (auto [name, fn] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"floor", floor}, {"qsqlmodel", qsqlmodel}, {"studentlist", studentlist}, {"snapshot", snapshot}}) {
        auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
        for (int size : sizes)
            b->Arg(size);
    }
}

// The console report, then the ratios the list is held to, size by size.
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            Row& row = rows_[std::stoi(run.run_name.args)];
            const std::string& name = run.run_name.function_name;
            const double ms = run.GetAdjustedCPUTime();
            if (name == "floor")
                row.floor = ms;
            else if (name == "qsqlmodel")
                row.qsql = ms;
            else if (name == "studentlist")
                row.list = ms;
            else if (name == "snapshot") {
                row.snapshot = ms;
                row.perTextByte = run.counters.at("per_text_byte");
            }
        }
    }
    void Finalize() override
    {
        std::printf("\n%9s %10s %10s %10s %10s %11s %10s %15s %12s\n", "students", "floor ms", "qsql ms", "list ms",
                    "store ms", "list/floor", "list/qsql", "store/floor", "memory/text");
        for (const auto& [size, row] : rows_)
            std::printf("%9d %10.2f %10.2f %10.2f %10.2f %11.2f %10.2f %15.2f %12.2f\n", size, row.floor, row.qsql,
                        row.list, row.snapshot, row.list / row.floor, row.list / row.qsql, row.snapshot / row.floor,
                        row.perTextByte);
        std::printf("CPU time per load. Goal: list/floor <= 2, list/qsql < 1, memory/text <= 2.\n");
    }

private:
    struct Row {
        double floor = 0, qsql = 0, list = 0, snapshot = 0, perTextByte = 0;
    };
    std::map<int, Row> rows_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    shell::initApplication();
    gui::setProgramEndHandler([] {});
    gui::setBoxHandler([](const QString& prompt, gui::BoxKind, const QString&) {
        std::fprintf(stderr, "unexpected message box: %s\n", qPrintable(prompt));
        std::abort();
    });
    registerAll();
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    return 0;
}
