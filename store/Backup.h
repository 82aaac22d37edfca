// Backups of the records file: a copy taken with SQLite's online backup while the program may be
// writing, checked before it is kept, with the records file's owner, group and mode (it holds
// the same personal data). The program makes one at the first successful log-in of each day, in
// the background, and keeps the last 30 days and one a month for a year.
#pragma once

#include "store/Fd.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct sqlite3;

namespace store {

// "backups" beside the records file.
std::filesystem::path backupFolder(const std::filesystem::path& records);
// kestran-YYYY-MM-DD.mdb
std::string backupName(std::chrono::year_month_day day);

// Copies the records file into dest, replacing it only with a copy that passes SQLite's
// integrity check; the copy is made beside dest under a temporary name of its own. Throws
// std::runtime_error, naming what went wrong, when no sound copy could be made; dest is then as it
// was.
void backUp(const std::filesystem::path& records, const std::filesystem::path& dest);

// Gives a folder made for copies of the records file (the backups) the records file's owner and
// group, and opens it to whoever may read the records file; where the group cannot be given, the
// folder is kept to its owner alone. By its name, never through a symbolic link.
void likeRecordsFolder(const std::filesystem::path& records, const std::filesystem::path& folder);

// Makes a new, empty file for a copy of the records file (a backup, an export, the file kept
// aside by a restore), by this call alone and never through a symbolic link, and gives it through
// its descriptor, before anything is in it, the records file's owner, group and mode (where the
// group cannot be given, its owner's alone). An empty Fd when the name is taken; throws
// std::runtime_error when it cannot be made.
Fd newCopyFile(const std::filesystem::path& records, const std::filesystem::path& copy);

// Removes what a copy that was stopped may have left at one of the program's own temporary names,
// and SQLite's journal beside it. A link there is removed, never followed.
void removeLeftover(const std::filesystem::path& temporary);

// Copies the main database of an open connection, or of the file source, into a file that
// newCopyFile made, which SQLite opens without following a link. Only the connection reads its
// file: a connection that holds the file's lock keeps it. Throws db::Error.
void copyDatabase(sqlite3* source, const std::filesystem::path& copy, const std::string& what);
void copyDatabase(const std::filesystem::path& source, const std::filesystem::path& copy);

// Puts a copy that newCopyFile made on the disk, and throws std::runtime_error unless its name
// still leads to that file: a file is put in place only once it is known to be the one written.
void finishCopy(const Fd& made, const std::filesystem::path& copy);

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
