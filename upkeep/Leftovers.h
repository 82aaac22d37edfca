// What runs of the programs that were stopped (killed, a power cut) left beside the records file
// and in the backup folder: the temporary copies of a backup, a restore or an export, which the
// next run takes away, and the copy a restore kept aside, which only a restore can judge.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace upkeep {

// A temporary file of the programs' own that a stopped run left: a backup's (".NAME.partial-PID"),
// a restore's ("NAME.restoring", and "NAME.before-restore-WHEN.partial", the copy a restore keeps
// aside until its work is done), or an export's ("NAME.partial"). No run is at work on it: no one
// holds its mark, or, on a file system without such marks, it has not changed for an hour.
struct StoppedCopy {
    std::filesystem::path path;
    // "a backup", "a restore", "an export"
    std::string leftBy;
    // The copy of the records a restore kept aside: only a restore can tell whether it is still
    // needed (restoreBackup).
    bool keptAside = false;
};
std::vector<StoppedCopy> stoppedCopies(const std::filesystem::path& folder);

// The names a restore that replaced a damaged file gave the file as it was, that still lead to the
// records file itself: that restore was stopped before it put its backup in place.
std::vector<std::filesystem::path> secondNames(const std::filesystem::path& file);

// Removes the stopped copies in the folder (and their journals), except the copies a restore kept
// aside.
void removeStoppedCopies(const std::filesystem::path& folder);

} // namespace upkeep
