// Every screen's opening, from gui::show until the whole window is painted at 1552x880 (or on the
// screen KESTRAN_BENCH_SCREEN names, where the designs are shown scaled), against a bare QWidget
// of the same size that only paints the same picture, already scaled to its box:
//   open/<screen>   the screen opened again, its picture in the cache (what a user sees from the
//                   second opening on);
//   first/<screen>  the screen opened with the picture cache emptied first (decoding and scaling);
//   bare/<screen>   the bare window: made, shown maximized, painted, as the screen is.
// Times are the process's CPU time (Qt scales large images on threads of its own) and wall time.
// The list of all students holds 1 000 students.
#include "Harness.h"

#include "db/DataSource.h"
#include "db/Settings.h"
#include "gui/MessageBox.h"
#include "gui/Picture.h"
#include "gui/Screens.h"
#include "shell/Application.h"
#include "store/ConnectionStrings.h"
#include "upkeep/Setup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Maximized on the benchmarks' screen.
const QSize windowSize = bench::usersScreen();

struct ScreenCase {
    gui::ScreenId id;
    const char* name;
};

constexpr std::array<ScreenCase, 11> screens{{{gui::ScreenId::Form1, "Form1"},
                                              {gui::ScreenId::Form2, "Form2"},
                                              {gui::ScreenId::Form3, "Form3"},
                                              {gui::ScreenId::Form4, "Form4"},
                                              {gui::ScreenId::Form5, "Form5"},
                                              {gui::ScreenId::Form6, "Form6"},
                                              {gui::ScreenId::Form7, "Form7"},
                                              {gui::ScreenId::Form8, "Form8"},
                                              {gui::ScreenId::Form9, "Form9"},
                                              {gui::ScreenId::Form10, "Form10"},
                                              {gui::ScreenId::Form11, "Form11"}}};

// A records file with 1 000 students, for the list.
void makeRecords(const QString& root)
{
    db::setMountRoot(root.toStdString());
    const std::string path = store::recordsFilePath().string();
    upkeep::createRecordsFile(path);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                 "INSERT INTO student (Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, "
                 "Duration, Address) SELECT 'Priya Sharma ' || i, 'Rohan Sharma', 'Meera Sharma', 'Female', "
                 "'98450' || i, 'priya.sharma' || i || '@example.in', 'B.Sc. Computer Science', '3', "
                 "i || ', MG Road, Bengaluru - 560001' FROM n",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Notes when any part of a window is painted at the measured size. The window's widgets are
// painted in one pass once it is maximized and exposed, the picture in front of the window's own
// background (which it may cover whole), so the first paint at that size starts the pass that
// paints the whole window, and the pass is over when the event that started it returns.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    void watch(QWidget* window) { window_ = window; }
    bool painted = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            if ((!window_ || window == window_) && window->size() == windowSize) {
                painted = true;
            }
        }
        return false;
    }

private:
    QWidget* window_;
};

// Lets the window be maximized, exposed and painted, and returns once the whole of it is.
void untilPainted(QWidget* window, PaintWatch& watch)
{
    for (int turn = 0; turn < 1000 && !watch.painted; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!watch.painted)
        std::fprintf(stderr, "%s was never painted at %dx%d (it is %dx%d)\n", qPrintable(window->windowTitle()),
                     windowSize.width(), windowSize.height(), window->width(), window->height());
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void openScreen(benchmark::State& state, gui::ScreenId id, bool emptyCache)
{
    for (auto _ : state) {
        if (emptyCache) {
            state.PauseTiming();
            QPixmapCache::clear();
            state.ResumeTiming();
        }
        // The window is made inside show; the watch looks at whichever window that is.
        PaintWatch watch(nullptr);
        gui::Screen* window = gui::show(id);
        watch.watch(window);
        untilPainted(window, watch);
        state.PauseTiming();
        gui::unload(id);
        settle();
        state.ResumeTiming();
    }
}

// A window that only paints a picture prepared before it.
class Bare : public QWidget {
public:
    explicit Bare(const QPixmap& picture) : picture_(picture) {}

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
};

void bareWindow(benchmark::State& state, gui::ScreenId id)
{
    // The screen's own picture at its box's size, as the screen paints it from the cache.
    gui::Screen* screen = gui::show(id);
    const auto* picture = screen->findChild<gui::Picture*>();
    const QPixmap scaled = gui::Picture::scaled(picture->source(), picture->size());
    gui::unload(id);
    settle();
    for (auto _ : state) {
        auto* window = new Bare(scaled);
        PaintWatch watch(window);
        window->setWindowState(Qt::WindowMaximized);
        window->show();
        untilPainted(window, watch);
        state.PauseTiming();
        delete window;
        settle();
        state.ResumeTiming();
    }
}

void registerAll()
{
    for (const ScreenCase& screen : screens) {
        for (auto [kind, cold] : {std::pair{"open/", false}, std::pair{"first/", true}})
            benchmark::RegisterBenchmark((kind + std::string(screen.name)).c_str(), openScreen, screen.id, cold)
                ->MeasureProcessCPUTime()
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("bare/" + std::string(screen.name)).c_str(), bareWindow, screen.id)
            ->MeasureProcessCPUTime()
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

// The console report, then each screen against its bare window.
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median"))
                continue;
            const std::string name = run.run_name.function_name;
            const auto slash = name.find('/');
            Row& row = rows_[name.substr(slash + 1)];
            const std::string kind = name.substr(0, slash);
            Times& times = kind == "open" ? row.open : kind == "first" ? row.first : row.bare;
            times = {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
        }
    }
    void Finalize() override
    {
        std::printf("\n%-7s %9s %9s %9s %9s %9s %9s %10s %10s %11s\n", "screen", "open cpu", "open wall", "bare cpu",
                    "bare wall", "1st cpu", "1st wall", "open/bare", "(wall)", "1st/bare");
        for (const ScreenCase& screen : screens) {
            const auto found = rows_.find(screen.name);
            if (found == rows_.end())
                continue;
            const Row& r = found->second;
            std::printf("%-7s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %10.2f %10.2f %11.2f\n", screen.name, r.open.cpu,
                        r.open.wall, r.bare.cpu, r.bare.wall, r.first.cpu, r.first.wall, r.open.cpu / r.bare.cpu,
                        r.open.wall / r.bare.wall, r.first.cpu / r.bare.cpu);
        }
        std::printf("Milliseconds, process CPU time and wall time. Goal: open/bare <= 1.5.\n");
    }

private:
    struct Times {
        double cpu = 0, wall = 0;
    };
    struct Row {
        Times open, first, bare;
    };
    std::map<std::string, Row> rows_;
};

} // namespace

int main(int argc, char** argv)
{
    // Records of their own, never the office's that this machine's settings may name.
    db::useSettings(db::Settings{});
    return bench::reportingFailure("screens_bench", [&] {
        bench::quietRaiseNotes();
        bench::useUsersScreen();
        QTemporaryDir scratch;
        QApplication app(argc, argv);
        shell::initApplication();
        bench::refuseBoxes();
        makeRecords(scratch.path());
        registerAll();
        Summary summary;
        return bench::runAll(argc, argv, summary);
    });
}
