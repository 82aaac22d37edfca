#include "upkeep/Setup.h"

#include "db/Connection.h"
#include "db/DataSource.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "store/Copies.h"
#include "store/History.h"
#include "store/Schema.h"
#include "sys/Mounts.h"

#ifndef _WIN32
#include "sys/Accounts.h"
#include "sys/Fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace upkeep {

namespace fs = std::filesystem;
using Kind = SetupError::Kind;
namespace schema = store::schema;

namespace {

// Paths in messages as the user typed them, whatever the system's own narrow encoding.
std::string shown(const fs::path& path)
{
    return db::sqliteFileName(path);
}

[[noreturn]] void stop(Kind kind, const std::string& message)
{
    throw SetupError(kind, message);
}

// The tables, each only where it is missing, in one transaction. Over tables that are all there
// it only reads, so that a file in use by other copies of the program is not kept waiting.
void makeTables(const fs::path& file, bool newFile, SetupReport& report)
{
    try {
        db::Connection connection;
        // A new file is set up as a records file (the rollback journal, which, unlike WAL, also
        // holds on a shared network drive).
        connection.OpenFile(file, {newFile ? db::Access::Create : db::Access::ReadWrite, false});
        db::Transaction transaction(connection, db::TransactionKind::Deferred);
        // The bins, the look-up's indexes and the history too: a file made before there were any
        // is brought up to date, no row touched.
        for (std::string_view create :
             {schema::createUsers, schema::createStudent, schema::createTeacher, schema::createStudentBin,
              schema::createTeacherBin, schema::createStudentNameKey, schema::createStudentMobileKey,
              schema::createTeacherNameKey, schema::createTeacherContactKey, schema::createHistory,
              schema::createHistoryRowIndex})
            db::Statement(connection, create).run();
        transaction.commit();
    } catch (const db::Error& error) {
        if (!newFile && error.kind() == db::ErrorKind::Busy) {
            report.busy = true;
            report.warnings.push_back(
                "the records file " + shown(file) +
                " is busy: another copy of the program has been writing to it for longer than the setup waits, so "
                "its tables were neither checked nor brought up to date. The file is there and in use; run the "
                "setup again when no copy of the program is writing to it");
            return;
        }
        stop(Kind::Failed, "the records file " + shown(file) + ": " + error.what());
    }
}

#ifndef _WIN32

std::string octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// "sudo " where the thing to change is not this account's own.
std::string sudoUnlessOwn(uid_t owner)
{
    return owner == ::geteuid() ? "" : "sudo ";
}

// What an administrator does so that this account can make the records folder or file. Where the
// folder is there, what keeps the account out is the folder's group or mode: an account outside
// the group joins it (never is the folder given to the account: it is the office's); otherwise
// the folder gets the mode that lets its group make files in it. Where it is not, an
// administrator makes it for this account and the office's group (made first where the machine
// has no such group yet).
std::string makeAdvice(const fs::path& folder, const SetupRequest& request)
{
    const std::string user = sys::userName(::geteuid());
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (st.st_uid != ::geteuid() && !sys::isMember(st.st_gid))
            return "This account is not in the group " + sys::groupName(st.st_gid) + ", which the folder " +
                shown(folder) + " is for: sudo adduser " + user + " " + sys::groupName(st.st_gid) +
                ", then log in again";
        return "The folder " + shown(folder) + " (mode " + octal(st.st_mode) +
            ") does not let this account make files in it. Fix it with: " + sudoUnlessOwn(st.st_uid) + "chmod 2770 " +
            shown(folder);
    }
    const std::string group = request.group.empty() ? std::string(officeGroup) : request.group;
    std::string advice = "An administrator makes it once, for this account and the office's group, with:\n";
    if (gid_t gid = 0; !sys::groupId(group, gid))
        advice += "  sudo addgroup --system " + group + "\n";
    return advice + "  sudo install -d -o " + user + " -g " + group + " -m 2770 " + shown(folder);
}

// A records file this account may not even look for: the folder is closed to it.
std::string cannotReach(const fs::path& file, const fs::path& folder, int error, const SetupRequest& request)
{
    std::string message = "cannot reach the records file " + shown(file) + ": " + std::strerror(error);
    if (error == EACCES)
        message += ". " + makeAdvice(folder, request);
    return message;
}

// The group and mode of a folder or file this call has just made. Folders are changed by name
// without following a link (a new folder may have no mode its owner can open it with, under a
// umask such as 0777); files through the descriptor that made them.
struct Made {
    int fd; // -1: a folder, reached by its name
    const fs::path& path;
    const char* what;
};

void giveToGroup(const Made& made, const std::string& name)
{
    gid_t gid = 0;
    if (!sys::groupId(name, gid))
        stop(Kind::Failed, "there is no group " + name + " on this machine");
    const int rc = made.fd >= 0
        ? ::fchown(made.fd, static_cast<uid_t>(-1), gid)
        : ::fchownat(AT_FDCWD, made.path.c_str(), static_cast<uid_t>(-1), gid, AT_SYMLINK_NOFOLLOW);
    if (rc != 0)
        stop(Kind::Failed,
             "cannot give " + shown(made.path) + " to the group " + name + ": " + std::strerror(errno) +
                 " (this account has to be a member of it)");
}

// Sets the mode in full (the umask has no say); a file system that will not take it leaves a
// warning, not a failure: the file is still usable.
void setMode(const Made& made, mode_t mode, SetupReport& report)
{
    const std::string start =
        std::string("could not give the new ") + made.what + " " + shown(made.path) + " the mode " + octal(mode);
    const std::string fix = "; set it with: sudo chmod " + octal(mode) + " " + shown(made.path);
    const int rc =
        made.fd >= 0 ? ::fchmod(made.fd, mode) : ::fchmodat(AT_FDCWD, made.path.c_str(), mode, AT_SYMLINK_NOFOLLOW);
    if (rc != 0) {
        report.warnings.push_back(start + ": " + std::strerror(errno) + fix);
        return;
    }
    struct stat st {};
    const int got =
        made.fd >= 0 ? ::fstat(made.fd, &st) : ::fstatat(AT_FDCWD, made.path.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    if (got == 0 && (st.st_mode & 07777) != mode)
        report.warnings.push_back(start + " (it has " + octal(st.st_mode) + ")" + fix);
}

void makeFolders(const fs::path& folder, const SetupRequest& request, SetupReport& report)
{
    std::vector<fs::path> missing;
    for (fs::path at = folder;; at = at.parent_path()) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) == 0)
            break;
        if (errno != ENOENT)
            stop(Kind::Failed, "cannot reach " + shown(at) + ": " + std::strerror(errno));
        missing.push_back(at);
        if (at == at.root_path() || !at.has_relative_path())
            break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        const bool records = *at == folder;
        if (::mkdir(at->c_str(), 0700) != 0) {
            const int error = errno;
            std::string message = "cannot make the records folder " + shown(folder) + ": " + std::strerror(error);
            if (error == EACCES || error == EPERM || error == EROFS)
                message += ". " + makeAdvice(folder, request);
            stop(Kind::Failed, message);
        }
        const Made made{-1, *at, "folder"};
        if (records && !request.group.empty())
            giveToGroup(made, request.group);
        // Folders above the records folder are only passed through; the records folder is the
        // office group's alone, and what is made in it takes that group.
        setMode(made, records ? 02770 : 0755, report);
    }
}

void checkFolder(const fs::path& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        stop(Kind::Failed, "cannot reach the records folder " + shown(folder) + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        stop(Kind::Unsafe, shown(folder) + " is not a folder");
    if (st.st_mode & S_IWOTH)
        stop(Kind::Unsafe,
             "the records folder " + shown(folder) + " can be written by every account on this machine " + "(mode " +
                 octal(st.st_mode) +
                 "): any of them could put a records file of its own in the office's place. Fix it "
                 "with:\n  " +
                 sudoUnlessOwn(st.st_uid) + "chmod o-w " + shown(folder));
}

std::string cannotOpen(const fs::path& file, int error)
{
    std::string message =
        "cannot open the records file " + shown(file) + " to read and write it: " + std::strerror(error);
    struct stat st {};
    if ((error != EACCES && error != EPERM) || ::stat(file.c_str(), &st) != 0)
        return message;
    message += ". It belongs to " + sys::userName(st.st_uid) + " and the group " + sys::groupName(st.st_gid) +
        ", mode " + octal(st.st_mode) + ". ";
    if (st.st_uid == ::geteuid() || sys::isMember(st.st_gid))
        return message + "Let its group read and write it: " + sudoUnlessOwn(st.st_uid) + "chmod 0660 " + shown(file);
    // The file is the folder's group's, the office's: a file of another group is given back to it.
    struct stat in {};
    if (::stat(file.parent_path().c_str(), &in) == 0 && in.st_gid != st.st_gid && sys::isMember(in.st_gid))
        return message + "Give it to its folder's group " + sys::groupName(in.st_gid) + ": sudo chgrp " +
            sys::groupName(in.st_gid) + " " + shown(file);
    return message + "Add this account to its group: sudo adduser " + sys::userName(::geteuid()) + " " +
        sys::groupName(st.st_gid) + ", then log in again";
}

// A new, empty file, made by this call alone (never through a link), then the tables in it.
void makeFile(const fs::path& file, const SetupRequest& request, SetupReport& report)
{
    {
        const sys::Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            const int error = errno;
            std::string message = "cannot make the records file " + shown(file) + ": " + std::strerror(error);
            if (error == EACCES || error == EPERM || error == EROFS)
                message += ". " + makeAdvice(file.parent_path(), request);
            stop(Kind::Failed, message);
        }
        const Made made{fd.get(), file, "records file"};
        try {
            if (!request.group.empty())
                giveToGroup(made, request.group);
        } catch (...) {
            ::unlink(file.c_str());
            throw;
        }
        setMode(made, store::recordsFileMode, report);
    }
    try {
        makeTables(file, true, report);
    } catch (...) {
        ::unlink(file.c_str());
        throw;
    }
    report.created = true;
}

void checkFile(const fs::path& file)
{
    const sys::Fd fd(::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ELOOP)
            stop(Kind::Unsafe, "the records file " + shown(file) + " has become a symbolic link");
        stop(Kind::Failed, cannotOpen(file, errno));
    }
}

#endif

} // namespace

#ifndef _WIN32

SetupReport setUpRecordsFile(const fs::path& given, const SetupRequest& request)
{
    SetupReport report;
    const fs::path file = fs::absolute(given).lexically_normal();
    const fs::path folder = file.parent_path();

    if (const auto mountPoint = sys::unmountedMountPoint(folder))
        stop(Kind::Unsafe,
             shown(folder) + " lies on " + shown(*mountPoint) +
                 ", which /etc/fstab lists as a mount point but which is not mounted: whatever is "
                 "there now is not the office's. Mount it first: sudo mount " +
                 shown(*mountPoint));

    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT)
            stop(Kind::Failed, "cannot reach the records folder " + shown(folder) + ": " + std::strerror(errno));
        if (!request.create)
            stop(Kind::Missing, "there is no records folder " + shown(folder));
        makeFolders(folder, request, report);
    }
    checkFolder(folder);

    if (::lstat(file.c_str(), &st) != 0) {
        if (errno != ENOENT)
            stop(Kind::Failed, cannotReach(file, folder, errno, request));
        if (!request.create)
            stop(Kind::Missing, "there is no records file " + shown(file));
        makeFile(file, request, report);
        return report;
    }
    if (S_ISLNK(st.st_mode)) {
        std::error_code ignored;
        const fs::path target = fs::read_symlink(file, ignored);
        stop(Kind::Unsafe,
             "the records file " + shown(file) + " is a symbolic link (to " + shown(target) +
                 "), which the setup never follows: someone who could write to the folder may have put "
                 "it there to have the records read and written elsewhere. Remove the link (rm " +
                 shown(file) + ") and put the records file itself there");
    }
    if (!S_ISREG(st.st_mode))
        stop(Kind::Unsafe, shown(file) + " is not a plain file");
    checkFile(file);
    makeTables(file, false, report);
    return report;
}

#else

// Windows gives folders their rights through access lists, not modes; only what the files are is
// checked there.
SetupReport setUpRecordsFile(const fs::path& given, const SetupRequest& request)
{
    SetupReport report;
    const fs::path file = fs::absolute(given).lexically_normal();
    if (fs::exists(fs::symlink_status(file))) {
        if (!fs::is_regular_file(fs::symlink_status(file)))
            stop(Kind::Unsafe, shown(file) + " is not a plain file");
        makeTables(file, false, report);
        return report;
    }
    if (!request.create)
        stop(Kind::Missing, "there is no records file " + shown(file));
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        stop(Kind::Failed, "cannot make the records folder " + shown(file.parent_path()) + ": " + error.message());
    try {
        makeTables(file, true, report);
    } catch (...) {
        fs::remove(file, error);
        throw;
    }
    report.created = true;
    return report;
}

#endif

void createRecordsFile(const fs::path& file)
{
    SetupRequest request;
    request.create = true;
    setUpRecordsFile(file, request);
}

} // namespace upkeep
