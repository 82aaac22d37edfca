// A records file of the test's own, made by the setup code in a temporary folder that stands in
// for the drive mount root, so that the program's fixed path leads there. Read and change it
// directly with rows() and exec() to check what the program wrote.
#pragma once

#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

namespace test {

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

private:
    QTemporaryDir dir_;
    std::filesystem::path previousRoot_;
    bool readOnly_ = false;
};

using Rows = std::vector<std::vector<std::string>>;

} // namespace test
