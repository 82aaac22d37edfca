// Files that hold a copy of the records (a backup, an export, the file a restore keeps aside, a
// restored file): made new, never through a symbolic link, with the records file's owner and
// mode and the records folder's group from the start (they hold the same personal data), and put
// in place only once they are known to be the file written.
#pragma once

#include "sys/Fd.h"

#include <filesystem>
#include <stdexcept>

namespace store {

// A copy refused because it would take the place of the records or of a copy of them.
class WouldReplace : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The mode of a records file the setup makes: its owner and the office's group read and write it.
// Every file the administrator's tool makes or puts in place of one where there was none takes it.
inline constexpr unsigned recordsFileMode = 0660;

// Makes a new, empty file for a copy of the records file, by this call alone and never through a
// symbolic link, and gives it through its descriptor, before anything is in it, the records
// file's owner and mode and the records folder's group: the office's, as the setup gives a
// records file it makes. Where there is no records file (a restore onto none), the mode is a new
// records file's, 0660 (on a server, whose records have no file, with the group of the copy's own
// folder). Where the group cannot be given, the copy is its owner's alone. The file
// is marked as being worked on for as long as the descriptor is open (sys::markWorkedOn). An
// empty Fd when the name is taken; throws std::runtime_error when it cannot be made.
sys::Fd newCopyFile(const std::filesystem::path& records, const std::filesystem::path& copy);

// Gives a folder made for copies of the records file (the backups) the records file's owner, the
// records folder's group, and opens it to whoever may read the records file; where the group
// cannot be given, the folder is kept to its owner alone. By its name, never through a symbolic
// link.
void likeRecordsFolder(const std::filesystem::path& records, const std::filesystem::path& folder);

// Removes what a copy that was stopped may have left at one of the program's own temporary names,
// and SQLite's journal beside it. A link there is removed, never followed.
void removeLeftover(const std::filesystem::path& temporary);

// Puts a copy that newCopyFile made on the disk, and throws std::runtime_error unless its name
// still leads to that file: a file is put in place only once it is known to be the one written.
void finishCopy(const sys::Fd& made, const std::filesystem::path& copy);

} // namespace store
