#include "store/Copies.h"

#include "sys/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace store {

namespace {

// Gives the copy the records file's owner and mode and the records folder's group (the office's,
// as the setup gives a file it makes), or a new records file's mode where there is no records
// file: a file through the descriptor that made it, a folder by its name without following a
// link. Where the group cannot be given (the copy is not made by the file's owner or a member of
// the group, nor by root), the copy is kept to its own owner rather than shared with a group
// that has no business reading it.
void likeRecords(const fs::path& records, int fd, const fs::path& copy, bool folder)
{
    struct stat of {
    }, in{};
    const bool hasFile = ::stat(records.c_str(), &of) == 0;
    if (!hasFile && errno != ENOENT)
        throw std::runtime_error(records.string() + ": cannot read its owner and mode: " + std::strerror(errno));
    // Records kept on a server have no file: the copy takes the group of the folder it is made in.
    const fs::path recordsFolder = fs::absolute(records.empty() ? copy : records).parent_path();
    if (::stat(recordsFolder.c_str(), &in) != 0)
        throw std::runtime_error(recordsFolder.string() + ": cannot read its group: " + std::strerror(errno));
    mode_t mode = hasFile ? of.st_mode & 0777 : recordsFileMode;
    const uid_t owner = hasFile ? of.st_uid : static_cast<uid_t>(-1);
    const auto own = [&](uid_t uid, gid_t gid) {
        return fd >= 0 ? ::fchown(fd, uid, gid) : ::fchownat(AT_FDCWD, copy.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW);
    };
    if (own(owner, in.st_gid) != 0 && own(static_cast<uid_t>(-1), in.st_gid) != 0)
        mode &= 0700;
    // Whoever may read the file may open the folder; whoever may write it may change the folder.
    if (folder)
        mode |= (mode & 0444) >> 2;
    if ((fd >= 0 ? ::fchmod(fd, mode) : ::fchmodat(AT_FDCWD, copy.c_str(), mode, AT_SYMLINK_NOFOLLOW)) != 0)
        throw std::runtime_error(copy.string() + ": cannot set its mode");
}

} // namespace

void likeRecordsFolder(const fs::path& records, const fs::path& folder)
{
    likeRecords(records, -1, folder, true);
}

sys::Fd newCopyFile(const fs::path& records, const fs::path& copy)
{
    // Only its owner may open it until it is the records file's owner's and group's: no one can
    // hold it open to read what is written into it later.
    sys::Fd made = sys::makeNewFile(copy, 0600);
    if (!made) {
        if (errno == EEXIST)
            return sys::Fd();
        throw std::runtime_error(copy.string() + ": cannot be made: " + std::strerror(errno));
    }
    sys::markWorkedOn(made);
    try {
        likeRecords(records, made.get(), copy, false);
    } catch (...) {
        ::unlink(copy.c_str());
        throw;
    }
    return made;
}

void removeLeftover(const fs::path& temporary)
{
    ::unlink(temporary.c_str());
    ::unlink((temporary.string() + "-journal").c_str());
}

void finishCopy(const sys::Fd& made, const fs::path& copy)
{
    if (!sys::sameFile(made, copy))
        throw std::runtime_error(copy.string() + " was replaced while it was written");
    if (!sys::sync(made))
        throw std::runtime_error(copy.string() + ": cannot be written: " + std::strerror(errno));
}

} // namespace store
