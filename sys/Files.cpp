#include "sys/Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace sys {

namespace {

// The byte of a temporary file that the run making it holds locked, by the open file itself (an
// open file description lock), for as long as it works on it. SQLite locks bytes from 1 GiB on,
// with locks of the process, which its closing any descriptor of the file lets go: neither
// touches this one.
constexpr off_t workedOnByte = 0x50000000;

struct flock workedOnLock()
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = workedOnByte;
    lock.l_len = 1;
    return lock;
}

} // namespace

Fd makeNewFile(const std::filesystem::path& path, unsigned mode)
{
    return Fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
}

void markWorkedOn(const Fd& file)
{
    struct flock lock = workedOnLock();
    ::fcntl(file.get(), F_OFD_SETLK, &lock);
}

bool workedOn(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file) {
        struct flock lock = workedOnLock();
        if (::fcntl(file.get(), F_OFD_GETLK, &lock) == 0)
            return lock.l_type != F_UNLCK;
    }
    using namespace std::chrono;
    return system_clock::now() - system_clock::from_time_t(st.st_mtime) < hours(1);
}

bool sameFile(const Fd& file, const std::filesystem::path& name)
{
    struct stat written {
    }, named{};
    return ::fstat(file.get(), &written) == 0 && ::lstat(name.c_str(), &named) == 0 && written.st_dev == named.st_dev &&
        written.st_ino == named.st_ino;
}

bool sync(const Fd& file)
{
    return ::fsync(file.get()) == 0;
}

void syncFolder(const std::filesystem::path& folder)
{
    const Fd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened)
        ::fsync(opened.get());
}

bool renameToFree(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that rename: the name is looked at first.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace sys
