// Several office PCs writing at once: 1, 4 and 16 writers, each with a connection of its own,
// each running transactions of one admission and one change to the student it admitted, against
// the records file and against a PostgreSQL server. What an office that shares one file feels is
// what this counts: transactions that fail (waited out on the lock), transactions a second, and
// the slowest one in a hundred.
//
//   writers_bench [--transactions N] [--writers 1,4,16] [--server CONNINFO]
//
// Without --server (or KESTRAN_BENCH_SERVER) only the file is measured. The server's database
// must be one of the benchmark's own: its students are deleted before every run.
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Settings.h"
#include "db/Statement.h"
#include "store/ConnectionStrings.h"
#include "store/ServerSchema.h"
#include "upkeep/Setup.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    int transactions = 0;
    int failures = 0;
    double seconds = 0;
    double p50Ms = 0;
    double p99Ms = 0;
};

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

// One writer: its own connection, held for the whole run as a PC's copy of the program holds the
// list's, and `count` transactions on it.
void write(int writer, int count, std::vector<double>& latenciesMs, std::atomic<int>& failures, std::atomic<bool>& go)
{
    db::Connection connection;
    connection.Open(store::ConnectionStringPlain);
    db::Statement admit(connection,
                        "INSERT INTO student (Name, Father_name, Mother_name, Gender, Mobile_no, "
                        "Email_id, Course, Duration, Address) VALUES (?, 'Father', 'Mother', "
                        "'Female', ?, 'pupil@school.example', 'Computer Science', '3', '1 Long Street')");
    db::Statement change(connection, "UPDATE student SET Address = ? WHERE ID = ?");
    while (!go.load())
        std::this_thread::yield();
    for (int i = 0; i < count; ++i) {
        const std::string name = "Writer " + std::to_string(writer) + " pupil " + std::to_string(i);
        const auto began = Clock::now();
        try {
            db::Transaction transaction(connection);
            admit.bindAll({name, std::to_string(700000000 + writer * 100000 + i)});
            admit.run();
            admit.reset();
            change.bindAll({std::string("2 Short Street"), connection.driver().lastInsertId()});
            change.run();
            change.reset();
            transaction.commit();
        } catch (const db::Error&) {
            admit.reset();
            change.reset();
            ++failures;
        }
        latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    }
}

Figures run(int writers, int count)
{
    {
        db::Connection connection;
        connection.Open(store::ConnectionStringPlain);
        db::Statement(connection, "DELETE FROM student").run();
    }
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(writers));
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(writers));
    std::mutex errorLock;
    std::optional<std::string> setupError;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            try {
                write(w, count, latencies[static_cast<std::size_t>(w)], failures, go);
            } catch (const std::exception& error) {
                const std::lock_guard lock(errorLock);
                setupError = error.what();
            }
        });
    // Every writer has its connection and statements before the clock starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto began = Clock::now();
    go = true;
    for (auto& thread : threads)
        thread.join();
    if (setupError)
        throw std::runtime_error(*setupError);
    Figures figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    std::vector<double> all;
    for (const auto& one : latencies)
        all.insert(all.end(), one.begin(), one.end());
    figures.transactions = static_cast<int>(all.size());
    figures.failures = failures.load();
    figures.p50Ms = percentile(all, 0.50);
    figures.p99Ms = percentile(all, 0.99);
    return figures;
}

void report(const char* where, int writers, const Figures& figures)
{
    const double committed = figures.transactions - figures.failures;
    std::printf("%-7s %3d writers  %5d transactions  %4d failed  %8.0f committed/s  p50 %7.1f ms  p99 %7.1f ms\n",
                where, writers, figures.transactions, figures.failures, committed / figures.seconds, figures.p50Ms,
                figures.p99Ms);
    std::fflush(stdout);
}

std::vector<int> numbers(const std::string& list)
{
    std::vector<int> out;
    std::stringstream in(list);
    std::string one;
    while (std::getline(in, one, ','))
        out.push_back(std::stoi(one));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    int count = 200;
    std::vector<int> writerCounts{1, 4, 16};
    std::string server = std::getenv("KESTRAN_BENCH_SERVER") != nullptr ? std::getenv("KESTRAN_BENCH_SERVER") : "";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--transactions")
            count = std::stoi(argv[i + 1]);
        else if (option == "--writers")
            writerCounts = numbers(argv[i + 1]);
        else if (option == "--server")
            server = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: writers_bench [--transactions N] [--writers 1,4,16] [--server CONNINFO]\n");
            return 2;
        }
    }
    try {
        QTemporaryDir scratch(QString::fromStdString(std::filesystem::current_path().string() + "/writers-XXXXXX"));
        const std::filesystem::path file = std::filesystem::path(scratch.path().toStdString()) / "kestran.mdb";
        upkeep::createRecordsFile(file);
        db::Settings onFile;
        onFile.from = file.parent_path() / "kestran.conf";
        onFile.recordsFile = file;
        db::useSettings(onFile);
        for (const int writers : writerCounts)
            report("file", writers, run(writers, count));
        if (!server.empty()) {
            db::Settings onServer;
            onServer.from = onFile.from;
            onServer.server = server;
            db::useSettings(onServer);
            {
                db::Connection connection;
                connection.OpenServer(server);
                store::createServerRecords(connection);
            }
            for (const int writers : writerCounts)
                report("server", writers, run(writers, count));
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "writers_bench: %s\n", error.what());
        return 1;
    }
}
