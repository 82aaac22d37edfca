// Backups of the records file: a copy taken page by page (the provider's online backup) while the
// program may be writing, checked before it is kept, with the records file's owner, group and mode (it holds
// the same personal data). The program makes one at the first successful log-in of each day, in
// the background, and keeps the last 30 days and one a month for a year.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {
class Connection;
}

namespace upkeep {

// "backups" beside the records file.
std::filesystem::path backupFolder(const std::filesystem::path& records);
// A backup of the records file: kestran-YYYY-MM-DD.mdb; a backup of the server's records (pg_dump's
// archive) has the ending serverBackupEnding.
inline constexpr std::string_view fileBackupEnding = ".mdb";
inline constexpr std::string_view serverBackupEnding = ".dump";
std::string backupName(std::chrono::year_month_day day, std::string_view ending = fileBackupEnding);

// Copies the records file into dest, putting it in place only once it passes the integrity
// check; the copy is made beside dest under a temporary name of its own. A dest that is the
// records file itself (by any path or link), or that holds a database already (a records file,
// a backup, a copy a restore kept aside), is never replaced: store::WouldReplace, and nothing is
// copied. Any other file at dest is replaced. What stopped runs left beside dest and beside the
// records file goes first (removeStoppedCopies). Throws std::runtime_error, naming what went
// wrong, when no sound copy could be made; dest is then as it was.
void backUp(const std::filesystem::path& records, const std::filesystem::path& dest);

// Opens a copy that store::newCopyFile made, without following a link, for work beside the
// program's actions. Throws db::Error naming the copy.
void openCopy(db::Connection& connection, const std::filesystem::path& copy);

// Copies the main database of an open connection, or of the file source, into a file that
// store::newCopyFile made. Only the connection reads its file: a connection that holds the file's
// lock keeps it. Throws db::Error.
void copyDatabase(db::Connection& source, const std::filesystem::path& copy, const std::string& what);
void copyDatabase(const std::filesystem::path& source, const std::filesystem::path& copy);

// That day's backup in the backup folder unless it has one, then the rotation. The path made, or
// nothing when the day had its backup already (made meanwhile by another copy of the program,
// too).
std::optional<std::filesystem::path> dailyBackup(const std::filesystem::path& records,
                                                 std::chrono::year_month_day today);

// Removes the dated backups that are neither from the last 30 days nor the newest of their month
// within the last year. A gap of more than a week between two backups, or since the newest,
// counts as a week: a clock set ahead never takes the history at once. Other files in the folder
// are never touched, nor those of the other ending: a server's archives and a file's copies kept in
// one folder are rotated each by their own dates.
void rotateBackups(const std::filesystem::path& folder, std::chrono::year_month_day today,
                   std::string_view ending = fileBackupEnding);

// The newest dated backup in the folder, if any; with a day, the newest not dated after it.
std::optional<std::filesystem::path> latestBackup(const std::filesystem::path& folder);
std::optional<std::filesystem::path> latestBackup(const std::filesystem::path& folder,
                                                  std::chrono::year_month_day notAfter);

// The dated backups in the folder with that ending, oldest first.
std::vector<std::pair<std::chrono::year_month_day, std::filesystem::path>>
datedBackups(const std::filesystem::path& folder, std::string_view ending = fileBackupEnding);

// The day on this machine's clock, local time; tests put a clock of their own in its place
// (an empty one brings the real clock back).
std::chrono::year_month_day today();
void setToday(std::function<std::chrono::year_month_day()> clock);

// Starts the day's backup of the program's records file in the background, unless one is still
// running. It never holds up or stops the caller: a backup that cannot be made is reported on
// standard error, and handed to tell, on the backup's own thread, the first time on each day, so
// that the user hears of it once a day rather than at every log-in.
void backUpInBackground(std::function<void(const std::string& why)> tell = {});
// Waits for a background backup to end.
void waitForBackup();

} // namespace upkeep
