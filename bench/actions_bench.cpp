// Each action a user takes on the records file, from the click on its button to the box that
// reports it, against the least any program could do with the same promise that the row is on
// the disk when the box shows: a bare SQLite open, PRAGMA synchronous=FULL, one statement with
// bound values, close. One floor per kind of write (insert, update, delete) and one for the
// log-in's read; the password hash and its check are timed alone, since sign-up, reset and
// log-in pay for them on purpose.
// The summary at the end sets each action against the floor of its kind, by wall-clock time
// (what the user waits for) and by CPU time (what holds steady on a machine busy with other work).
#include "Harness.h"

#include "db/DataSource.h"
#include "db/Settings.h"
#include "gui/MessageBox.h"
#include "gui/Screens.h"
#include "shell/Application.h"
#include "store/ConnectionStrings.h"
#include "store/Password.h"
#include "upkeep/Setup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <time.h>

namespace {

using Handle = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Handle openFile(const std::string& path)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Handle db(raw, &sqlite3_close);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    return db;
}

void run(sqlite3* db, const std::string& sql)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// What the office types, the same for the floor's bound values and the screens' entries.
const std::array<std::string, 9> student{"Aarav Sharma",
                                         "Rohan Sharma",
                                         "Meera Sharma",
                                         "Male",
                                         "9876543210",
                                         "aarav.sharma@example.org",
                                         "B.Sc. Computer Science",
                                         "3",
                                         "14, Sharma Road, Bengaluru - 560034"};
const std::array<std::string, 7> teacher{"Kavya Iyer",
                                         "Female",
                                         "9812345678",
                                         "kavya.iyer@example.org",
                                         "Mathematics",
                                         "12",
                                         "7, Temple Street, Chennai - 600004"};
const std::string password = "correct horse battery staple";
// The rows the deletions take away, put back before each one outside the timing.
constexpr std::int64_t doomedId = 1000000;
// The student the updates change, and the account that logs in (its hash made once).
constexpr std::int64_t updatedId = 1;
const std::string loginUser = "user0";
const std::string resetUser = "user1";

// Students in the file: 1 000 unless KESTRAN_BENCH_STUDENTS says otherwise (100 000 for a school
// that has kept its records for years).
int studentCount()
{
    const char* asked = std::getenv("KESTRAN_BENCH_STUDENTS");
    return asked && *asked ? std::stoi(asked) : 1000;
}

// A mobile number of ten digits no other student or teacher in the file has: a first digit for
// who holds it (9 the students already there, 8 those admitted, 7 the teachers), then the count.
std::string mobileNumber(char first, long long count)
{
    char number[16];
    std::snprintf(number, sizeof number, "%c%09lld", first, count % 1000000000);
    return number;
}

// One records file in a folder of its own, holding an office's worth of rows.
struct Records {
    QTemporaryDir root;
    std::string path;

    Records()
    {
        db::setMountRoot(root.path().toStdString());
        path = db::sqliteFileName(store::recordsFilePath());
        upkeep::createRecordsFile(path);
        Handle db = openFile(path);
        run(db.get(), "BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db.get(),
                           "INSERT INTO student (Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, "
                           "Duration, Address) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        // Each a student of their own, so that admission asks about none of them.
        for (int i = 0, count = studentCount(); i < count; ++i) {
            std::array<std::string, 9> values = student;
            // Appended in two steps: GCC 12 warns falsely (-Wrestrict) of " " + a temporary string.
            values[0] += ' ';
            values[0] += std::to_string(i);
            values[4] = mobileNumber('9', i);
            for (int v = 0; v < 9; ++v)
                sqlite3_bind_text(insert, v + 1, values[v].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        for (int i = 0; i < 100; ++i)
            run(db.get(), "INSERT INTO Teacher (Name) VALUES ('teacher " + std::to_string(i) + "')");
        const std::string hash = store::hashPassword(password);
        for (int i = 0; i < 10; ++i)
            run(db.get(), "INSERT INTO users VALUES ('user" + std::to_string(i) + "', '" + hash + "')");
        run(db.get(), "COMMIT");
    }

    // Puts the row back that a deletion takes away, as durably as any write, so that its pages
    // are not left for the timed write to flush.
    void restore(const char* table) const
    {
        Handle db = openFile(path);
        run(db.get(), "PRAGMA synchronous=FULL");
        run(db.get(),
            std::string("INSERT OR REPLACE INTO ") + table + " (ID, Name) VALUES (" + std::to_string(doomedId) +
                ", 'to be deleted')");
    }
};

Records& records()
{
    static Records made;
    return made;
}

// ---- The floor ---------------------------------------------------------------------------------

enum class Kind { Insert, Update, Delete, Read };
const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Insert:
        return "insert";
    case Kind::Update:
        return "update";
    case Kind::Delete:
        return "delete";
    case Kind::Read:
        break;
    }
    return "read";
}

const char* floorStatement(Kind kind)
{
    switch (kind) {
    case Kind::Insert:
        return "INSERT INTO student (Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, Duration, "
               "Address) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    case Kind::Update:
        return "UPDATE student SET Name = ? WHERE ID = ?";
    case Kind::Delete:
        return "DELETE FROM student WHERE ID = ?";
    case Kind::Read:
        break;
    }
    return "SELECT * FROM users WHERE Username = ?";
}

// Opens the file, promises durability as the program does, runs the one statement, closes.
// False when the statement did not do its one write.
bool floorWrite(const std::string& path, Kind kind, const std::string& name)
{
    Handle db = openFile(path);
    run(db.get(), "PRAGMA synchronous=FULL");
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.get(), floorStatement(kind), -1, &statement, nullptr);
    switch (kind) {
    case Kind::Insert:
        for (int v = 0; v < 9; ++v)
            sqlite3_bind_text(statement, v + 1, student[v].c_str(), -1, SQLITE_STATIC);
        break;
    case Kind::Update:
        sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(statement, 2, updatedId);
        break;
    case Kind::Delete:
        sqlite3_bind_int64(statement, 1, doomedId);
        break;
    case Kind::Read:
        sqlite3_bind_text(statement, 1, loginUser.c_str(), -1, SQLITE_STATIC);
        break;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE && (kind == Kind::Read || sqlite3_changes(db.get()) == 1);
}

void floorOf(benchmark::State& state, Kind kind)
{
    Records& file = records();
    long long round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (kind == Kind::Delete)
            file.restore("student");
        const std::string name = student[0] + " " + std::to_string(++round % 2);
        state.ResumeTiming();

        if (!floorWrite(file.path, kind, name))
            state.SkipWithError("the floor's statement did not do its one write");
    }
}

// ---- The password hash -------------------------------------------------------------------------

void sodiumHash(benchmark::State& state)
{
    char hash[crypto_pwhash_STRBYTES];
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto_pwhash_str(hash, password.data(), password.size(),
                                                   crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                   crypto_pwhash_MEMLIMIT_INTERACTIVE));
}

void sodiumVerify(benchmark::State& state)
{
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        state.SkipWithError("out of memory");
    for (auto _ : state)
        if (crypto_pwhash_str_verify(hash, password.data(), password.size()) != 0)
            state.SkipWithError("the password does not verify");
}

void storeHash(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(store::hashPassword(password));
}

void storeVerify(benchmark::State& state)
{
    const std::string hash = store::hashPassword(password);
    for (auto _ : state)
        if (!store::verifyPassword(hash, password))
            state.SkipWithError("the password does not verify");
}

// ---- The actions -------------------------------------------------------------------------------

// The iteration whose clock the next box stops; the box is the end of the action.
benchmark::State* timing = nullptr;
std::vector<QString> shown;

void onBox(const QString& prompt, gui::BoxKind, const QString&)
{
    if (timing) {
        timing->PauseTiming();
        timing = nullptr;
    }
    shown.push_back(prompt);
}

void enter(gui::Screen* screen, const char* name, const QString& text)
{
    screen->findChild<QLineEdit*>(name)->setText(text);
}

struct Action {
    const char* name;
    gui::ScreenId screen;
    const char* button;
    Kind kind;
    // Sign-up and reset hash the new password, the log-in verifies the stored one.
    enum { NoHash, Hash, Verify } hash;
    const char* box;
    // Fills the entries for one click; `round` counts the clicks.
    std::function<void(gui::Screen*, long long round)> fill;
};

const std::vector<Action>& actions()
{
    static const std::vector<Action> all{
        {"admission", gui::ScreenId::Form5, "Command1", Kind::Insert, Action::NoHash, "Success",
         [](gui::Screen* s, long long) {
             // A student not there yet, across repetitions too: one already there is asked about.
             static long long admitted = 0;
             std::array<std::string, 9> values = student;
             values[0] += " new " + std::to_string(++admitted);
             values[4] = mobileNumber('8', admitted);
             const std::array<const char*, 8> entries{"Text1", "Text2", "Text3", "Text4",
                                                      "Text5", "Text6", "Text7", "Text8"};
             const std::array<int, 8> fields{0, 1, 2, 4, 5, 6, 7, 8};
             for (std::size_t i = 0; i < entries.size(); ++i)
                 enter(s, entries[i], QString::fromStdString(values[fields[i]]));
             s->findChild<QComboBox*>("Combo1")->setCurrentIndex(0);
         }},
        {"update", gui::ScreenId::Form6, "Command1", Kind::Update, Action::NoHash,
         "Record has been updated successfully.",
         [](gui::Screen* s, long long round) {
             enter(s, "Text1", QString::number(updatedId));
             s->findChild<QComboBox*>("Combo1")->setEditText("Name");
             enter(s, "Text2", QString::fromStdString(student[0]) + " " + QString::number(round % 2));
         }},
        {"student_deletion", gui::ScreenId::Form9, "Command1", Kind::Delete, Action::NoHash, "success",
         [](gui::Screen* s, long long) {
             records().restore("student");
             enter(s, "Text1", QString::number(doomedId));
         }},
        {"registration", gui::ScreenId::Form8, "Command1", Kind::Insert, Action::NoHash, "Success",
         [](gui::Screen* s, long long) {
             static long long registered = 0;
             std::array<std::string, 7> values = teacher;
             values[0] += ' ';
             values[0] += std::to_string(++registered);
             values[2] = mobileNumber('7', registered);
             const std::array<const char*, 6> entries{"Text1", "Text2", "Text3", "Text4", "Text5", "Text7"};
             const std::array<int, 6> fields{0, 2, 3, 4, 5, 6};
             for (std::size_t i = 0; i < entries.size(); ++i)
                 enter(s, entries[i], QString::fromStdString(values[fields[i]]));
             s->findChild<QComboBox*>("Combo1")->setCurrentIndex(1);
         }},
        {"teacher_deletion", gui::ScreenId::Form10, "Command1", Kind::Delete, Action::NoHash, "success",
         [](gui::Screen* s, long long) {
             records().restore("Teacher");
             enter(s, "Text1", QString::number(doomedId));
         }},
        {"sign_up", gui::ScreenId::Form11, "Command3", Kind::Insert, Action::Hash, "Success",
         [](gui::Screen* s, long long) {
             // A name no account has yet, across repetitions too: a taken one is refused.
             static long long made = 0;
             enter(s, "Text1", "new user " + QString::number(++made));
             enter(s, "Text2", QString::fromStdString(password));
         }},
        {"reset", gui::ScreenId::Form3, "Command1", Kind::Update, Action::Hash, "Password has been reset successfully.",
         [](gui::Screen* s, long long) {
             enter(s, "Text1", QString::fromStdString(resetUser));
             enter(s, "Text2", QString::fromStdString(password));
             enter(s, "Text3", QString::fromStdString(password));
         }},
        {"log_in", gui::ScreenId::Form2, "Command2", Kind::Read, Action::Verify, "Login successful!",
         [](gui::Screen* s, long long) {
             enter(s, "Text1", QString::fromStdString(loginUser));
             enter(s, "Text2", QString::fromStdString(password));
         }},
    };
    return all;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Wall-clock and CPU milliseconds of one call, the CPU time counted as the benchmark counts it.
struct Took {
    double real = 0, cpu = 0;
};
template <class F>
Took timeOf(F&& f)
{
    auto cpuNow = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    const auto started = std::chrono::steady_clock::now();
    const double cpuStarted = cpuNow();
    f();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(),
            cpuNow() - cpuStarted};
}

// How the button is pressed: a mouse click (Qt paints the button down and up again before and
// after the handler runs), or the button's clicked signal, which runs the handler alone.
enum class Press { Mouse, Signal };

void clickToBox(benchmark::State& state, const Action& action, Press press)
{
    records();
    gui::Screen* screen = gui::show(action.screen);
    auto* button = screen->findChild<QAbstractButton*>(action.button);
    const std::string hash = store::hashPassword(password);
    Took hashing;
    long long round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The hash alone, beside each action that pays for one: its time drifts by a third from
        // minute to minute with what else the machine runs, far more than the rest of the action.
        Took once;
        if (action.hash == Action::Hash)
            once = timeOf([] { benchmark::DoNotOptimize(store::hashPassword(password)); });
        else if (action.hash == Action::Verify)
            once = timeOf([&] { benchmark::DoNotOptimize(store::verifyPassword(hash, password)); });
        hashing.real += once.real;
        hashing.cpu += once.cpu;
        action.fill(screen, ++round);
        // The entries are painted as they are typed, long before the click.
        settle();
        shown.clear();
        timing = &state;
        state.ResumeTiming();

        if (press == Press::Mouse)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            emit button->clicked();

        // Whatever follows the box (the log-in brings up the menu) is not the action's.
        if (timing) {
            timing->PauseTiming();
            timing = nullptr;
        }
        // Admission and registration say the new row's ID on a line beneath.
        if (shown.size() != 1 || shown.front().section(u'\n', 0, 0) != action.box) {
            const QString boxes = shown.empty() ? QString("none") : QStringList(shown.begin(), shown.end()).join(" | ");
            state.SkipWithError(("unexpected boxes: " + boxes).toStdString().c_str());
            break;
        }
        gui::unload(gui::ScreenId::Form4);
        settle();
        state.ResumeTiming();
    }
    gui::unload(action.screen);
    settle();
    state.counters["hash_ms"] = benchmark::Counter(hashing.real, benchmark::Counter::kAvgIterations);
    state.counters["hash_cpu_ms"] = benchmark::Counter(hashing.cpu, benchmark::Counter::kAvgIterations);
}

void registerAll()
{
    std::vector<benchmark::internal::Benchmark*> all;
    for (Kind kind : {Kind::Insert, Kind::Update, Kind::Delete, Kind::Read})
        all.push_back(benchmark::RegisterBenchmark((std::string("floor/") + nameOf(kind)).c_str(), floorOf, kind));
    for (const Action& action : actions()) {
        all.push_back(benchmark::RegisterBenchmark((std::string("click/") + action.name).c_str(), clickToBox, action,
                                                   Press::Mouse));
        all.push_back(benchmark::RegisterBenchmark((std::string("handler/") + action.name).c_str(), clickToBox, action,
                                                   Press::Signal));
    }
    all.push_back(benchmark::RegisterBenchmark("sodium_hash", sodiumHash));
    all.push_back(benchmark::RegisterBenchmark("sodium_verify", sodiumVerify));
    all.push_back(benchmark::RegisterBenchmark("store_hash", storeHash));
    all.push_back(benchmark::RegisterBenchmark("store_verify", storeVerify));
    for (auto* b : all)
        b->Unit(benchmark::kMillisecond);
}

// The console report, then each action against the floor of its kind, less the hash it pays
// for (timed beside it).
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // With repetitions the median stands for the name; without, its one run does.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            Time& time = times_[run.run_name.function_name];
            if (median || !time.median) {
                auto counter = [&](const char* name) {
                    const auto found = run.counters.find(name);
                    return found == run.counters.end() ? 0.0 : found->second.value;
                };
                time = {{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()},
                        {counter("hash_ms"), counter("hash_cpu_ms")},
                        median};
            }
        }
    }

    void Finalize() override
    {
        for (const bool cpu : {false, true}) {
            std::printf("\n%s milliseconds per action; hash = the hash or its check timed beside the action\n",
                        cpu ? "CPU" : "Wall-clock");
            std::printf("%-17s %-6s %9s %9s %9s %9s %9s %9s %9s\n", "action", "floor", "floor", "click", "handler",
                        "hash", "rest", "click/fl", "hand/fl");
            for (const Action& action : actions()) {
                const auto floor = times_.find(std::string("floor/") + nameOf(action.kind));
                const auto click = times_.find(std::string("click/") + action.name);
                const auto handler = times_.find(std::string("handler/") + action.name);
                if (floor == times_.end() || click == times_.end() || handler == times_.end())
                    continue;
                auto ms = [cpu](const Took& took) { return cpu ? took.cpu : took.real; };
                const double floorMs = ms(floor->second.took);
                // The floor with the hash it pays for: a difference of two figures that scatter by
                // milliseconds would hide a fraction of a millisecond of the rest.
                auto ratio = [&](const Time& time) { return ms(time.took) / (floorMs + ms(time.hash)); };
                std::printf("%-17s %-6s %9.3f %9.3f %9.3f %9.3f %9.3f %9.2f %9.2f\n", action.name, nameOf(action.kind),
                            floorMs, ms(click->second.took), ms(handler->second.took), ms(handler->second.hash),
                            ms(handler->second.took) - ms(handler->second.hash), ratio(click->second),
                            ratio(handler->second));
            }
        }
        for (const char* name : {"sodium_hash", "sodium_verify", "store_hash", "store_verify"})
            if (const auto found = times_.find(name); found != times_.end())
                std::printf("%-13s %8.2f ms wall, %8.2f ms CPU\n", name, found->second.took.real,
                            found->second.took.cpu);
        std::printf("rest = handler less the hash; click/fl and hand/fl = action / (floor + hash).\n"
                    "Goal: click/fl and hand/fl <= 1.5; a hash and its check each between 50 and 250 ms.\n");
    }

private:
    struct Time {
        Took took, hash;
        bool median = false;
    };
    std::map<std::string, Time> times_;
};

} // namespace

int main(int argc, char** argv)
{
    // Records of their own, never the office's that this machine's settings may name.
    db::useSettings(db::Settings{});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::quietRaiseNotes();
    QApplication app(argc, argv);
    shell::initApplication();
    gui::setProgramEndHandler([] {});
    gui::setBoxHandler(onBox);
    registerAll();
    Summary summary;
    return bench::runAll(argc, argv, summary);
}
