// The administrator's check of a records file: sound, whole, open to the office, and backed up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {
class Connection;
}

namespace upkeep {

struct CheckReport {
    // Empty when the file is sound: each entry is one problem, in words.
    std::vector<std::string> problems;
    // Rows per table (users, student, Teacher, student_bin, Teacher_bin), where readable.
    std::vector<std::pair<std::string, std::int64_t>> rows;
    // The newest backup not dated after today.
    std::optional<std::filesystem::path> lastBackup;
};
// The provider's integrity check, the three tables with every field the program uses, rows per
// table, IDs that are near the end of what the store can give, a records file that the folder's
// group (the office's) cannot read and write, and the backups: none, the newest older than two
// days, one dated after today, copies that stopped runs left.
CheckReport checkRecords(const std::filesystem::path& file);

// The three tables with every field the program uses, the bins and the history, and IDs near
// their end: each missing one a problem, and the rows of each table there.
void checkTables(db::Connection& connection, std::vector<std::string>& problems,
                 std::vector<std::pair<std::string, std::int64_t>>& rows);

// The dated backups with that ending in the folder: none, the newest older than two days, one
// dated after today; the newest not dated after today.
void checkDatedBackups(const std::filesystem::path& folder, std::string_view ending, std::vector<std::string>& problems,
                       std::optional<std::filesystem::path>& lastBackup);

// The fewest IDs that may be left to give before check calls a table's IDs near their end: far
// more than an office ever admits, so only a jump (an imported or typed ID) comes this close.
inline constexpr std::int64_t fewestIdsLeft = 1'000'000'000;

} // namespace upkeep
