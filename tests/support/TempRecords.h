// A records file of the test's own, made by the setup code in a temporary folder that stands in
// for the drive mount root, so that the program's fixed path leads there. Read and change it
// directly with rows() and exec() to check what the program wrote.
//
// With KESTRAN_TEST_ON_SERVER=1 in the environment (the suites ctest runs a second time as
// "server.*"), the records are a database of the test's own on the run's PostgreSQL server
// instead, made by the server's setup and named by the settings in force; rows() and exec() then
// work on it.
#pragma once

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

class PgServer;
class PgDatabase;

class TempRecords {
public:
    // create = false leaves the folder empty: the program then finds no records file.
    explicit TempRecords(bool create = true);
    ~TempRecords();
    TempRecords(const TempRecords&) = delete;
    TempRecords& operator=(const TempRecords&) = delete;

    std::filesystem::path file() const;
    std::filesystem::path mountRoot() const;

    // Every row the query gives, each value as text; NULL reads as "<null>".
    std::vector<std::vector<std::string>> rows(const std::string& sql) const;
    // Runs statements (several, separated by ';') on a connection of its own.
    void exec(const std::string& sql) const;

    // Makes the records file unwritable even for root (the immutable flag besides the mode), or
    // writable again. False when this file system cannot do it.
    bool setReadOnly(bool readOnly);

    // Whether the records are on the test server, and the server and database they are on.
    static bool onServerRun();
    bool onServer() const { return database_ != nullptr; }
    const PgServer& server() const;
    std::string conninfo() const;

private:
    QTemporaryDir dir_;
    std::filesystem::path previousRoot_;
    bool readOnly_ = false;
    std::unique_ptr<PgServer> server_;
    std::unique_ptr<PgDatabase> database_;
};

using Rows = std::vector<std::vector<std::string>>;

} // namespace test
