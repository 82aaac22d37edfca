// Putting a backup back in the records file's place, the file as it was kept beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace db {
class Connection;
}

namespace upkeep {

struct RestoreReport {
    // Where the file as it was is kept; empty when there was no file.
    std::filesystem::path keptAside;
    // What the restore found of restores that were stopped, and did with it.
    std::vector<std::string> notes;
};
// Puts the backup in the records file's place: the backup is checked first, nothing is done
// while another copy of the program is writing, and the file as it was is kept beside it. The
// backup's pages are copied over the file's in one write of the file's own, so that a copy of the
// program that has the file open (the student list) sees the restored rows, and a restore that is
// stopped halfway leaves the file as it was. Only a file that cannot be read as a database is
// replaced whole, by a checked copy made beside it first; a restore that fails says so and leaves
// the file as it was. A records file made where there was none gets the folder's group and a new
// records file's mode. What stopped restores and backups left beside the file goes first: a copy
// a stopped restore kept aside is removed when the records still hold what it holds (that restore
// changed nothing), and otherwise kept under its finished name.
RestoreReport restoreBackup(const std::filesystem::path& file, const std::filesystem::path& backup);

// The rows of the tables a restore puts back.
struct RecordCounts {
    std::int64_t students = 0;
    std::int64_t teachers = 0;
    std::int64_t users = 0;
};
// The students, teachers and users of open records, a file's or a server's.
RecordCounts countRecords(db::Connection& connection);
// What restoreBackup would do, found without changing anything (not even what stopped runs left):
// the backup is checked as the restore checks it, and refused in the same words.
struct RestorePlan {
    RecordCounts backup;
    // The records file as it is now; nothing when there is none, or it cannot be counted.
    std::optional<RecordCounts> now;
    bool hasFile = false;
    // Why the records file cannot be counted (a damaged file, which the restore replaces whole).
    std::string unreadable;
};
RestorePlan planRestore(const std::filesystem::path& file, const std::filesystem::path& backup);

} // namespace upkeep
