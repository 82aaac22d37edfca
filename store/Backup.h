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
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace store {

// "backups" beside the records file.
std::filesystem::path backupFolder(const std::filesystem::path& records);
// kestran-YYYY-MM-DD.mdb
std::string backupName(std::chrono::year_month_day day);

// Copies the records file into dest, putting it in place only once it passes SQLite's integrity
// check; the copy is made beside dest under a temporary name of its own. A dest that is the
// records file itself (by any path or link), or that holds a database already (a records file,
// a backup, a copy a restore kept aside), is never replaced: WouldReplace, and nothing is
// copied. Any other file at dest is replaced. What stopped runs left beside dest and beside the
// records file goes first (removeStoppedCopies). Throws std::runtime_error, naming what went wrong, when no sound copy
// could be made; dest is then as it was.
void backUp(const std::filesystem::path& records, const std::filesystem::path& dest);

// A copy refused because it would take the place of the records or of a copy of them.
class WouldReplace : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gives a folder made for copies of the records file (the backups) the records file's owner, the
// records folder's group, and opens it to whoever may read the records file; where the group
// cannot be given, the folder is kept to its owner alone. By its name, never through a symbolic
// link.
void likeRecordsFolder(const std::filesystem::path& records, const std::filesystem::path& folder);

// Makes a new, empty file for a copy of the records file (a backup, an export, the file kept
// aside by a restore, a restored file), by this call alone and never through a symbolic link,
// and gives it through its descriptor, before anything is in it, the records file's owner and
// mode and the records folder's group: the office's, as the setup gives a records file it makes.
// Where there is no records file (a restore onto none), the mode is a new records file's, 0660.
// Where the group cannot be given, the copy is its owner's alone. The file is marked as being
// worked on for as long as the descriptor is open (markWorkedOn). An empty Fd when the name is
// taken; throws std::runtime_error when it cannot be made.
Fd newCopyFile(const std::filesystem::path& records, const std::filesystem::path& copy);

// Removes what a copy that was stopped may have left at one of the program's own temporary names,
// and SQLite's journal beside it. A link there is removed, never followed.
void removeLeftover(const std::filesystem::path& temporary);

// Marks a temporary file as being worked on for as long as the descriptor stays open, so that no
// other run takes it for a stopped one's (a lock on a byte SQLite never locks, held by the open
// file itself: SQLite closing its own descriptors on the file leaves it).
void markWorkedOn(const Fd& file);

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

// Removes the stopped copies in the folder (and their journals), except the copies a restore kept
// aside.
void removeStoppedCopies(const std::filesystem::path& folder);

// Copies the main database of an open connection, or of the file source, into a file that
// newCopyFile made, which SQLite opens without following a link. Only the connection reads its
// file: a connection that holds the file's lock keeps it. Throws db::Error.
void copyDatabase(sqlite3* source, const std::filesystem::path& copy, const std::string& what);
void copyDatabase(const std::filesystem::path& source, const std::filesystem::path& copy);

// Puts a copy that newCopyFile made on the disk, and throws std::runtime_error unless its name
// still leads to that file: a file is put in place only once it is known to be the one written.
void finishCopy(const Fd& made, const std::filesystem::path& copy);

// That day's backup in the backup folder unless it has one, then the rotation. The path made, or
// nothing when the day had its backup already (made meanwhile by another copy of the program,
// too).
std::optional<std::filesystem::path> dailyBackup(const std::filesystem::path& records,
                                                 std::chrono::year_month_day today);

// Removes the dated backups that are neither from the last 30 days nor the newest of their month
// within the last year. A gap of more than a week between two backups, or since the newest,
// counts as a week: a clock set ahead never takes the history at once. Other files in the folder
// are never touched.
void rotateBackups(const std::filesystem::path& folder, std::chrono::year_month_day today);

// The newest dated backup in the folder, if any; with a day, the newest not dated after it.
std::optional<std::filesystem::path> latestBackup(const std::filesystem::path& folder);
std::optional<std::filesystem::path> latestBackup(const std::filesystem::path& folder,
                                                  std::chrono::year_month_day notAfter);

// The dated backups in the folder, oldest first.
std::vector<std::pair<std::chrono::year_month_day, std::filesystem::path>>
datedBackups(const std::filesystem::path& folder);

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

} // namespace store
