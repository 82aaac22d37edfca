// Backups of the records file: a copy taken with SQLite's online backup while the program may be
// writing, checked before it is kept, with the records file's owner, group and mode (it holds
// the same personal data). The program makes one at the first successful log-in of each day, in
// the background, and keeps the last 30 days and one a month for a year.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace store {

// "backups" beside the records file.
std::filesystem::path backupFolder(const std::filesystem::path& records);
// kestran-YYYY-MM-DD.mdb
std::string backupName(std::chrono::year_month_day day);

// Copies the records file into dest, replacing it only with a copy that passes SQLite's
// integrity check. Throws std::runtime_error, naming what went wrong, when no sound copy could be
// made; dest is then as it was.
void backUp(const std::filesystem::path& records, const std::filesystem::path& dest);

// Gives a copy of the records file (a backup, an export, the file kept aside by a restore) the
// records file's owner, group and mode; where the group cannot be given, the copy is kept to its
// owner alone. A folder for copies opens to whoever may read the records file.
void likeRecordsFile(const std::filesystem::path& records, const std::filesystem::path& copy);

// That day's backup in the backup folder unless it has one, then the rotation. The path made,
// or nothing when the day had its backup already.
std::optional<std::filesystem::path> dailyBackup(const std::filesystem::path& records,
                                                 std::chrono::year_month_day today);

// Removes the dated backups that are neither from the last 30 days nor the newest of their month
// within the last year. A gap of more than a week between two backups, or since the newest,
// counts as a week: a clock set ahead never takes the history at once. Other files in the folder
// are never touched.
void rotateBackups(const std::filesystem::path& folder, std::chrono::year_month_day today);

// The newest dated backup in the folder, if any.
std::optional<std::filesystem::path> latestBackup(const std::filesystem::path& folder);

// The day on this machine's clock, local time; tests put a clock of their own in its place
// (an empty one brings the real clock back).
std::chrono::year_month_day today();
void setToday(std::function<std::chrono::year_month_day()> clock);

// Starts the day's backup of the program's records file in the background, unless one is still
// running. It never holds up or stops the caller: a backup that cannot be made is reported on
// standard error.
void backUpInBackground();
// Waits for a background backup to end.
void waitForBackup();

} // namespace store
