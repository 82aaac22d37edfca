// The list of all students with 1 000, 100 000 and 1 000 000 students in the file, in one run:
//   floor        a bare SQLite loop reading every row and field of the table;
//   qsqlmodel    a stock QSqlTableModel fetching every row (not at a million: it takes seconds);
//   studentlist  our list, from gui::show(Form7) to the whole window painted at 1552x880;
//   teacherlist  the list of teachers (Form12) the same way, over as many teachers as students;
//   snapshot     our copy of the table alone (the store's read, no screen);
//   paging       Ctrl+End, Ctrl+Home, Page Down and the bar's buttons through the grid, each
//                step painted, at 1 000 and at 1 000 000 students;
//   memory       the peak and the held resident memory of a fresh process that opens the list,
//                less that of one opening it on an empty table, against the table's text bytes;
//   sort         a click on a heading until the sorted grid is painted, by Name and by Course in
//                turn, at 100 000 students; sort_floor the same fields' values (as QStrings) sorted
//                with std::sort over the collator's sort keys;
//   find         each keystroke in the find bar until the grid of the rows found is painted, at
//                100 000 students; find_floor a plain substring scan of the same text for the same
//                texts; find_first Ctrl+F and the first keystroke, which folds the text once.
// Times are taken by the process's CPU clock (Qt scales pictures on threads of its own) and by
// the wall clock; the summary at the end gives the ratios the list is held to.
#include "Harness.h"

#include "ProcessMemory.h"
#include "db/DataSource.h"
#include "db/Settings.h"
#include "gui/MessageBox.h"
#include "gui/Screens.h"
#include "shell/Application.h"
#include "store/ConnectionStrings.h"
#include "store/StudentList.h"
#include "upkeep/Setup.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlTableModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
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

// The bare read: every field of every row as SQLite's text. Returns the text bytes.
std::size_t readEveryField(const std::string& path)
{
    Handle db = openFile(path);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT * FROM Student", -1, &select, nullptr);
    std::size_t bytes = 0;
    const int columns = sqlite3_column_count(select);
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            benchmark::DoNotOptimize(sqlite3_column_text(select, i));
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, i));
        }
    }
    sqlite3_finalize(select);
    return bytes;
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
        upkeep::createRecordsFile(path);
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
        db.reset();
        textBytes = readEveryField(path);
    }

    // As many teachers as students, each of the same everyday length, the first time the teacher
    // list asks for them.
    void addTeachers()
    {
        if (teachers)
            return;
        teachers = true;
        Handle db = openFile(path);
        run(db.get(), "BEGIN");
        run(db.get(),
            "INSERT INTO Teacher (Name, Gender, Contact_no, Email_id, Field, Experience, Address) "
            "SELECT Name, Gender, Mobile_no, Email_id, Course, Duration, Address FROM student ORDER BY ID");
        run(db.get(), "COMMIT");
    }
    bool teachers = false;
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

// Notes when the window is painted at its full size: its own paint event comes first in the
// paint of the whole window, the picture, heading, grid, bar and button over it.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<gui::Screen*>(watched) &&
            static_cast<gui::Screen*>(watched)->size() == QSize(1552, 880))
            painted = true;
        return false;
    }
};

// From the show to the whole window painted, as the program's event loop goes: the window is
// maximized to the screen, then painted, all of it.
gui::Screen* showList(gui::ScreenId id = gui::ScreenId::Form7)
{
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    gui::Screen* list = gui::show(id);
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The filter saw the window's paint begin; the rest of it was done before control came back.
    qApp->removeEventFilter(&watch);
    return list;
}

void unloadList(gui::ScreenId id = gui::ScreenId::Form7)
{
    gui::unload(id);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void floor(benchmark::State& state)
{
    Records& records = recordsWith(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readEveryField(records.path));
    state.counters["text_bytes"] = static_cast<double>(records.textBytes);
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

void openList(benchmark::State& state, gui::ScreenId id)
{
    QSize size;
    int rows = 0;
    for (auto _ : state) {
        gui::Screen* list = showList(id);
        state.PauseTiming();
        size = list->size();
        rows = list->findChild<QTableView*>("DataGrid1")->model()->rowCount();
        unloadList(id);
        state.ResumeTiming();
    }
    if (size != QSize(1552, 880))
        state.SkipWithError(QStringLiteral("the window is %1x%2, not 1552x880")
                                .arg(size.width())
                                .arg(size.height())
                                .toStdString()
                                .c_str());
    if (rows != state.range(0))
        state.SkipWithError("the list does not hold every row");
}

void studentlist(benchmark::State& state)
{
    recordsWith(static_cast<int>(state.range(0)));
    openList(state, gui::ScreenId::Form7);
}

// The list of teachers, as many as the students, opened as the list of students is.
void teacherlist(benchmark::State& state)
{
    recordsWith(static_cast<int>(state.range(0))).addTeachers();
    openList(state, gui::ScreenId::Form12);
}

void snapshot(benchmark::State& state)
{
    recordsWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto list = std::make_unique<store::StudentList>();
        list->open();
        list->close();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}

void paging(benchmark::State& state)
{
    recordsWith(static_cast<int>(state.range(0)));
    gui::Screen* list = showList();
    auto* grid = list->findChild<QTableView*>("DataGrid1");
    auto* bar = list->findChild<QWidget*>("Adodc1");
    auto button = [bar](const char* name) { return bar->findChild<QAbstractButton*>(name); };
    grid->setFocus();
    // Each step as a user makes it: the key or the click, then the paint it asks for.
    auto key = [grid](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(grid, key, modifiers);
        QCoreApplication::processEvents();
    };
    auto click = [](QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    for (auto _ : state) {
        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 20; ++i)
            key(Qt::Key_PageDown);
        click(button("MoveLast"));
        click(button("MoveFirst"));
        for (int i = 0; i < 20; ++i)
            click(button("MoveNext"));
    }
    unloadList();
}

// The heading of a field, as a user clicks it.
void clickHeading(QTableView* grid, int column)
{
    QHeaderView* headings = grid->horizontalHeader();
    QTest::mouseClick(
        headings->viewport(), Qt::LeftButton, {},
        QPoint(headings->sectionViewportPosition(column) + headings->sectionSize(column) / 2, headings->height() / 2));
    QCoreApplication::processEvents();
}

// The fields a sort takes in turn, so that no sort starts from rows sorted its own way.
constexpr std::array<int, 2> sortedFields{1, 7}; // Name, Course

void sort(benchmark::State& state)
{
    recordsWith(static_cast<int>(state.range(0)));
    gui::Screen* list = showList();
    auto* grid = list->findChild<QTableView*>("DataGrid1");
    std::size_t turn = 0;
    for (auto _ : state)
        clickHeading(grid, sortedFields[turn++ % sortedFields.size()]);
    unloadList();
}

// The same values as the list's QStrings, their keys made by the same collator (the user's
// language, numbers by value) and std::sort over them: the least a sort by the user's language
// can do.
void sortFloor(benchmark::State& state)
{
    recordsWith(static_cast<int>(state.range(0)));
    store::StudentList list;
    list.open();
    list.close();
    std::array<std::vector<QString>, sortedFields.size()> values;
    for (std::size_t field = 0; field < sortedFields.size(); ++field) {
        for (std::size_t row = 0; row < list.rows().rowCount(); ++row) {
            const std::string_view text = list.rows().cell(row, static_cast<std::size_t>(sortedFields[field])).text;
            values[field].push_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
    }
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    std::size_t turn = 0;
    for (auto _ : state) {
        const std::vector<QString>& strings = values[turn++ % values.size()];
        std::vector<QCollatorSortKey> keys;
        keys.reserve(strings.size());
        for (const QString& text : strings)
            keys.push_back(collator.sortKey(text));
        std::vector<int> order(strings.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&keys](int a, int b) {
            return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
}

// Typed after an "s" already in the find bar, then taken back: ten keystrokes, each narrowing
// or widening the rows found.
const std::array<const char*, 10> findTexts{"sh", "sha", "shar", "sharm", "sharma", "sharm", "shar", "sha", "sh", "s"};

void find(benchmark::State& state)
{
    recordsWith(static_cast<int>(state.range(0)));
    gui::Screen* list = showList();
    auto* entry = list->findChild<QLineEdit*>("FindText");
    list->findChild<QAction*>("Find")->trigger();
    QTest::keyClick(entry, Qt::Key_S);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (const char* letter : {"h", "a", "r", "m", "a"}) {
            QTest::keyClicks(entry, letter);
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(entry, Qt::Key_Backspace);
            QCoreApplication::processEvents();
        }
    }
    state.counters["keystrokes"] = static_cast<double>(findTexts.size());
    unloadList();
}

// The same ten texts found in the values as they are, with a plain substring scan of each
// value: no folding of case or accents, no grid.
void findFloor(benchmark::State& state)
{
    recordsWith(static_cast<int>(state.range(0)));
    store::StudentList list;
    list.open();
    list.close();
    const store::StudentRows& rows = list.rows();
    for (auto _ : state) {
        for (const char* text : findTexts) {
            const std::string_view needle(text);
            std::size_t found = 0;
            for (std::size_t row = 0; row < rows.rowCount(); ++row) {
                for (std::size_t field = 0; field < rows.fields().size(); ++field) {
                    if (rows.cell(row, field).text.find(needle) != std::string_view::npos) {
                        ++found;
                        break;
                    }
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.counters["keystrokes"] = static_cast<double>(findTexts.size());
}

void findFirst(benchmark::State& state)
{
    recordsWith(static_cast<int>(state.range(0)));
    gui::Screen* list = showList();
    auto* entry = list->findChild<QLineEdit*>("FindText");
    auto* open = list->findChild<QAction*>("Find");
    for (auto _ : state) {
        open->trigger();
        QTest::keyClick(entry, Qt::Key_S);
        QCoreApplication::processEvents();
        state.PauseTiming();
        QTest::keyClick(entry, Qt::Key_Escape);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    unloadList();
}

// The child's part of `memory`: a fresh process that opens the list (or, with "store", only the
// store's copy) on the records file below `root`, and says its peak and held resident memory.
int measureMemory(const char* what, const char* root)
{
    bench::useUsersScreen();
    int argc = 1;
    char name[] = "studentlist_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    shell::initApplication();
    gui::setBoxHandler([](const QString& prompt, gui::BoxKind, const QString&) {
        std::fprintf(stderr, "unexpected message box: %s\n", qPrintable(prompt));
        std::abort();
    });
    db::setMountRoot(root);
    const long before = bench::statusKb("VmRSS");
    if (std::string(what) == "store") {
        store::StudentList list;
        list.open();
        list.close();
        std::printf("%ld %ld %ld\n", before, bench::statusKb("VmHWM"), bench::statusKb("VmRSS"));
    } else {
        showList();
        std::printf("%ld %ld %ld\n", before, bench::statusKb("VmHWM"), bench::statusKb("VmRSS"));
    }
    return 0;
}

struct Memory {
    long before = 0, peak = 0, held = 0;
};

Memory childMemory(const char* what, const Records& records)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--memory", what, records.root.path()});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        throw std::runtime_error("the memory child failed: " + child.readAllStandardError().toStdString());
    Memory kb;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%ld %ld %ld", &kb.before, &kb.peak, &kb.held) != 3)
        throw std::runtime_error("the memory child said nothing");
    return kb;
}

void memory(benchmark::State& state)
{
    Records& records = recordsWith(static_cast<int>(state.range(0)));
    const Records& empty = recordsWith(0);
    Memory list, none, store;
    for (auto _ : state) {
        list = childMemory("list", records);
        none = childMemory("list", empty);
        store = childMemory("store", records);
    }
    const double text = static_cast<double>(records.textBytes);
    state.counters["window_peak_mb"] = static_cast<double>(list.peak) / 1024;
    state.counters["empty_window_peak_mb"] = static_cast<double>(none.peak) / 1024;
    state.counters["load_peak_per_text"] = static_cast<double>(list.peak - none.peak) * 1024 / text;
    state.counters["load_held_per_text"] = static_cast<double>(list.held - none.held) * 1024 / text;
    state.counters["store_peak_per_text"] = static_cast<double>(store.peak - store.before) * 1024 / text;
}

constexpr std::array<int, 3> sizes{1000, 100000, 1000000};

void registerAll()
{
    // Process CPU time: Qt scales the background picture on threads of its own.
    auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        return benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
    };
    for (auto [name, fn] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"floor", floor}, {"studentlist", studentlist}, {"teacherlist", teacherlist}, {"snapshot", snapshot}}) {
        auto* b = add(name, fn);
        for (int size : sizes)
            b->Arg(size);
    }
    add("qsqlmodel", qsqlmodel)->Arg(1000)->Arg(100000);
    add("paging", paging)->Arg(1000)->Arg(1000000);
    add("sort", sort)->Arg(100000);
    add("sort_floor", sortFloor)->Arg(100000);
    add("find", find)->Arg(100000);
    add("find_floor", findFloor)->Arg(100000);
    add("find_first", findFirst)->Arg(100000);
    auto* b = add("memory", memory)->Iterations(1);
    for (int size : sizes)
        b->Arg(size);
}

// The console report, then the ratios the list is held to, size by size: medians where the run
// has repetitions.
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || !(median || run.run_type == Run::RT_Iteration))
                continue;
            Time& time = times_[{run.run_name.function_name, std::stoi(run.run_name.args)}];
            if (time.median && !median)
                continue;
            time = {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime(), median};
            for (const auto& [name, counter] : run.counters)
                counters_[{run.run_name.function_name, std::stoi(run.run_name.args)}][name] = counter.value;
        }
    }
    void Finalize() override
    {
        std::printf("\nms by process CPU time / by wall time\n");
        std::printf("%9s %17s %17s %17s %17s %13s %13s %11s\n", "students", "floor", "list", "store", "qsqlmodel",
                    "list/floor", "store/floor", "list/qsql");
        for (int size : sizes) {
            const Time floor = times_[{"floor", size}], list = times_[{"studentlist", size}],
                       store = times_[{"snapshot", size}], qsql = times_[{"qsqlmodel", size}];
            std::printf("%9d %8.2f/%8.2f %8.2f/%8.2f %8.2f/%8.2f %8.2f/%8.2f %6.2f/%6.2f %6.2f/%6.2f %5.2f\n", size,
                        floor.cpu, floor.wall, list.cpu, list.wall, store.cpu, store.wall, qsql.cpu, qsql.wall,
                        list.cpu / floor.cpu, list.wall / floor.wall, store.cpu / floor.cpu, store.wall / floor.wall,
                        qsql.cpu > 0 ? list.cpu / qsql.cpu : 0.0);
        }
        std::printf("\nthe teacher list against the student list, as many rows\n%9s %17s %17s %13s\n", "rows",
                    "students", "teachers", "teachers/students");
        for (int size : sizes) {
            const Time students = times_[{"studentlist", size}], teachers = times_[{"teacherlist", size}];
            std::printf("%9d %8.2f/%8.2f %8.2f/%8.2f %6.2f/%6.2f\n", size, students.cpu, students.wall, teachers.cpu,
                        teachers.wall, teachers.cpu / students.cpu, teachers.wall / students.wall);
        }
        const Time small = times_[{"paging", 1000}], large = times_[{"paging", 1000000}];
        std::printf("paging ms: 1 000 students %.2f/%.2f, 1 000 000 students %.2f/%.2f, ratio %.2f/%.2f\n", small.cpu,
                    small.wall, large.cpu, large.wall, large.cpu / small.cpu, large.wall / small.wall);
        std::printf("\n%9s %14s %20s %17s %17s %19s\n", "students", "window peak MB", "empty window peak MB",
                    "load peak/text", "load held/text", "store peak/text");
        for (int size : sizes) {
            auto& c = counters_[{"memory", size}];
            std::printf("%9d %14.1f %20.1f %17.2f %17.2f %19.2f\n", size, c["window_peak_mb"],
                        c["empty_window_peak_mb"], c["load_peak_per_text"], c["load_held_per_text"],
                        c["store_peak_per_text"]);
        }
        const Time sorted = times_[{"sort", 100000}], sortFloor = times_[{"sort_floor", 100000}];
        std::printf("\nsort ms at 100 000 students: list %.2f/%.2f, std::sort over the collator's keys %.2f/%.2f, "
                    "ratio %.2f/%.2f\n",
                    sorted.cpu, sorted.wall, sortFloor.cpu, sortFloor.wall, sorted.cpu / sortFloor.cpu,
                    sorted.wall / sortFloor.wall);
        const Time found = times_[{"find", 100000}], findFloor = times_[{"find_floor", 100000}],
                   first = times_[{"find_first", 100000}];
        const double keys = static_cast<double>(findTexts.size());
        std::printf("find ms a keystroke at 100 000 students: list %.2f/%.2f, substring scan %.2f/%.2f, ratio "
                    "%.2f/%.2f; Ctrl+F and the first keystroke %.2f/%.2f\n",
                    found.cpu / keys, found.wall / keys, findFloor.cpu / keys, findFloor.wall / keys,
                    found.cpu / findFloor.cpu, found.wall / findFloor.wall, first.cpu, first.wall);
        std::printf("Goals: list/floor <= 1.2 at 100 000 and 1 000 000 (whole window painted); load peak/text <= "
                    "1.5; the teacher list within 1.1x the student list; paging ratio about 1; sort within 2x "
                    "std::sort over the keys; each find keystroke "
                    "within 50 ms.\n");
    }

private:
    struct Time {
        double cpu = 0, wall = 0;
        bool median = false;
    };
    std::map<std::pair<std::string, int>, Time> times_;
    std::map<std::pair<std::string, int>, std::map<std::string, double>> counters_;
};

int runBenchmarks(int argc, char** argv)
{
    // Records of their own, never the office's that this machine's settings may name.
    db::useSettings(db::Settings{});
    bench::quietRaiseNotes();
    if (argc == 4 && std::string(argv[1]) == "--memory")
        return measureMemory(argv[2], argv[3]);
    bench::useUsersScreen();
    QApplication app(argc, argv);
    shell::initApplication();
    bench::refuseBoxes();
    registerAll();
    Summary summary;
    return bench::runAll(argc, argv, summary);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::reportingFailure("studentlist_bench", [&] { return runBenchmarks(argc, argv); });
}
