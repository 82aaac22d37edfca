// Files through their descriptors: made by one call alone and never through a symbolic link, marked
// as being worked on while a run writes them, put on the disk, and given a name only where that
// name is free.
#pragma once

#include "sys/Fd.h"

#include <filesystem>

namespace sys {

// A new, empty file, made by this call alone and never through a symbolic link, with that mode as
// the umask leaves it. An empty Fd when it could not be made; errno says why (EEXIST: the name is
// taken).
Fd makeNewFile(const std::filesystem::path& path, unsigned mode);

// Marks a temporary file as being worked on for as long as the descriptor stays open, so that no
// other run takes it for a stopped one's: a lock on a byte SQLite never locks, held by the open
// file itself (SQLite closing its own descriptors on the file leaves it). A file system without
// such locks leaves the file to be judged by its age.
void markWorkedOn(const Fd& file);
// Whether a run is at work on the temporary file: it holds the mark, or, where the file system
// keeps no such locks, it changed the file within the hour. A link or anything but a plain file
// is no one's work.
bool workedOn(const std::filesystem::path& path);

// Whether the name still leads to the file the descriptor has open.
bool sameFile(const Fd& file, const std::filesystem::path& name);
// Puts what was written through the descriptor on the disk; false, with errno, when it could not.
bool sync(const Fd& file);
// Puts the folder's names (a file made, renamed or removed in it) on the disk.
void syncFolder(const std::filesystem::path& folder);

// Gives the file a new name only where that name is free at that moment; false, with errno, when
// it is taken (EEXIST) or the rename fails.
bool renameToFree(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace sys
