// The faults a records file meets in an office: locked by another copy in the middle of a
// write, a full disk, bytes gone bad. Each is put on and taken off again by its object's life.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

struct sqlite3;

namespace test {

// Holds the file's exclusive lock from a connection of its own, as another copy of the program
// in the middle of a write does: no other connection can read or write until it goes.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const std::filesystem::path& file);
    ~WriteLockHolder();

private:
    sqlite3* db_ = nullptr;
};

// While it lives, every connection opened in this process finds the file full at the size it
// had when this was made: a write that needs a new page fails with "database or disk is full".
class DiskFull {
public:
    explicit DiskFull(const std::filesystem::path& file);
    ~DiskFull();
};

// Overwrites the start of every page after the first, the way a failing disk does: the file
// still opens (its first page names the tables), and reading any table fails.
void corruptPages(const std::filesystem::path& file);

// Damages one index only, the way a bad sector under it would: the file opens and every table
// reads (needs a student row whose Name and Course differ), and only SQLite's integrity check
// finds the fault, so that a test shows whether an action heeds that check.
void damageIndex(const std::filesystem::path& file);

// Everything the file holds, to tell whether an action changed it.
std::string fileBytes(const std::filesystem::path& file);

// SQLite's own verdict on the file: "ok" when it is sound.
std::string integrityCheck(const std::filesystem::path& file);

} // namespace test
