// How long the records keep what is gone or changed: the history and the bins purged before a
// day, and a person erased for good where the law asks it.
#pragma once

#include "upkeep/Records.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace upkeep {

struct PurgeReport {
    std::int64_t changes = 0;
    std::int64_t binRows = 0;
};
// Removes, in one transaction, the changes in the history and the rows in the bins from before
// the day (UTC, "YYYY-MM-DD").
PurgeReport purgeBefore(const std::filesystem::path& file, const std::string& day);

struct EraseReport {
    // Rows taken out of the table, its bin and the history.
    std::int64_t rows = 0;
    std::int64_t binRows = 0;
    std::int64_t changes = 0;
    // The backups in the backup folder that still hold the person (the row, a bin row or a change
    // to it), which the erasure cannot reach; on a server, every archive of its backups folder.
    std::vector<std::filesystem::path> backupsHolding;
};
// Removes the student or teacher with that ID for good, in one transaction: the row, its bin rows
// and its history, and records that an erasure happened (the table and the ID, nothing else).
// Nothing is written when none of them holds the person.
EraseReport erasePerson(const std::filesystem::path& file, Records kind, std::int64_t id);

} // namespace upkeep
