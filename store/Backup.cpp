#include "store/Backup.h"

#include "db/Content.h"
#include "db/Error.h"
#include "store/ConnectionStrings.h"
#include "store/Setup.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace store {

namespace {

// A connection of the backup's own, outside the program's database layer: it may run on another
// thread while the program works, and must not be counted among the program's connections.
struct Handle {
    sqlite3* db = nullptr;
    Handle(const fs::path& file, int flags)
    {
        const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            // The destructor does not run for a constructor that throws.
            const Handle failed(db);
            failed.fail(file.string());
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 5000);
    }
    explicit Handle(sqlite3* opened) : db(opened) {}
    ~Handle() { sqlite3_close_v2(db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    [[noreturn]] void fail(const std::string& what) const
    {
        const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
        if (code == SQLITE_CANTOPEN_SYMLINK)
            throw db::Error(what + ": its path goes through a symbolic link, which is never followed", code);
        throw db::Error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"), code);
    }
};

// SQLite's verdict on the whole file: "ok" when sound.
std::string integrityOf(const Handle& file)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(file.db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(file.db);
    std::string verdict;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        verdict +=
            (verdict.empty() ? "" : "; ") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    if (rc != SQLITE_DONE)
        verdict = sqlite3_errmsg(file.db);
    sqlite3_finalize(stmt);
    return verdict;
}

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
    const fs::path recordsFolder = fs::absolute(records).parent_path();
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

// Whether a run is at work on the temporary file: it holds the mark, or, where the file system
// keeps no such locks, it changed the file within the hour.
bool workedOn(const fs::path& path)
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
    return system_clock::now() - system_clock::from_time_t(st.st_mtime) < hours(1);
}

// What run, if any, makes a temporary file of that name.
std::optional<StoppedCopy> temporaryNamed(const fs::path& path)
{
    const std::string name = path.filename().string();
    const std::size_t partial = name.rfind(".partial-");
    if (name.starts_with('.') && partial != std::string::npos && partial + 9 < name.size() &&
        name.find_first_not_of("0123456789", partial + 9) == std::string::npos)
        return StoppedCopy{path, "a backup"};
    if (name.ends_with(".restoring"))
        return StoppedCopy{path, "a restore"};
    if (name.find(".before-restore-") != std::string::npos && name.ends_with(".partial"))
        return StoppedCopy{path, "a restore", true};
    return std::nullopt;
}

void syncPath(const fs::path& path, int flags)
{
    const int fd = ::open(path.c_str(), flags);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The day a backup's name gives, for the names this program gives its backups only.
std::optional<year_month_day> dayOf(const std::string& name)
{
    int y = 0;
    unsigned m = 0, d = 0;
    char end = 0;
    if (name.size() != backupName(year_month_day{year{2000}, month{1}, day{1}}).size() ||
        std::sscanf(name.c_str(), "kestran-%4d-%2u-%2u.md%c", &y, &m, &d, &end) != 4 || end != 'b')
        return std::nullopt;
    const year_month_day parsed{year{y}, month{m}, day{d}};
    if (!parsed.ok() || backupName(parsed) != name)
        return std::nullopt;
    return parsed;
}

std::function<year_month_day()>& clock()
{
    static std::function<year_month_day()> current;
    return current;
}

struct Background {
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> running{false};
    // The last day on which a failed backup was handed on to be told (days since 1970).
    std::atomic<int> toldOn{std::numeric_limits<int>::min()};
    ~Background()
    {
        if (thread.joinable())
            thread.join();
    }
};

Background& background()
{
    static Background running;
    return running;
}

} // namespace

fs::path backupFolder(const fs::path& records)
{
    return records.parent_path() / "backups";
}

std::vector<std::pair<year_month_day, fs::path>> datedBackups(const fs::path& folder)
{
    std::map<year_month_day, fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (const auto day = dayOf(entry.path().filename().string()); day && entry.is_regular_file())
            found[*day] = entry.path();
    return {found.begin(), found.end()};
}

void likeRecordsFolder(const fs::path& records, const fs::path& folder)
{
    likeRecords(records, -1, folder, true);
}

Fd newCopyFile(const fs::path& records, const fs::path& copy)
{
    // Only its owner may open it until it is the records file's owner's and group's: no one can
    // hold it open to read what is written into it later.
    Fd made(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made) {
        if (errno == EEXIST)
            return Fd();
        throw std::runtime_error(copy.string() + ": cannot be made: " + std::strerror(errno));
    }
    markWorkedOn(made);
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

void markWorkedOn(const Fd& file)
{
    struct flock lock = workedOnLock();
    // A file system without these locks leaves the file to be judged by its age.
    ::fcntl(file.get(), F_OFD_SETLK, &lock);
}

std::vector<StoppedCopy> stoppedCopies(const fs::path& folder)
{
    std::vector<StoppedCopy> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        fs::path path = entry.path();
        // A journal goes with its file; one whose file is gone is a stopped run's too.
        if (const std::string name = path.filename().string(); name.ends_with("-journal")) {
            path = folder / name.substr(0, name.size() - 8);
            if (fs::exists(fs::symlink_status(path)))
                continue;
        }
        if (std::optional<StoppedCopy> copy = temporaryNamed(path); copy && !workedOn(path))
            found.push_back(std::move(*copy));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return found;
}

void removeStoppedCopies(const fs::path& folder)
{
    for (const StoppedCopy& copy : stoppedCopies(folder))
        if (!copy.keptAside)
            removeLeftover(copy.path);
}

void copyDatabase(sqlite3* source, const fs::path& copy, const std::string& what)
{
    const Handle dest(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    // One step: the whole file under one read lock, so the copy is one moment of it.
    sqlite3_backup* backup = sqlite3_backup_init(dest.db, "main", source, "main");
    if (!backup)
        dest.fail("the copy");
    int rc = SQLITE_OK;
    for (int tries = 0; tries < 100; ++tries) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(50);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw db::Error(what + " could not be copied: " + sqlite3_errstr(rc), rc);
}

void copyDatabase(const fs::path& source, const fs::path& copy)
{
    const Handle from(source, SQLITE_OPEN_READONLY);
    copyDatabase(from.db, copy, source.string());
}

void finishCopy(const Fd& made, const fs::path& copy)
{
    struct stat written {
    }, named{};
    if (::fstat(made.get(), &written) != 0 || ::lstat(copy.c_str(), &named) != 0 || written.st_dev != named.st_dev ||
        written.st_ino != named.st_ino)
        throw std::runtime_error(copy.string() + " was replaced while it was written");
    if (::fsync(made.get()) != 0)
        throw std::runtime_error(copy.string() + ": cannot be written: " + std::strerror(errno));
}

std::string backupName(year_month_day day)
{
    char name[32];
    std::snprintf(name, sizeof name, "kestran-%04d-%02u-%02u.mdb", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return name;
}

namespace {

// A copy never takes the place of the records or of another copy of them.
void refuseToReplace(const fs::path& records, const fs::path& dest)
{
    std::error_code error;
    if (fs::equivalent(records, dest, error))
        throw WouldReplace(dest.string() + " is the records file " + records.string() +
                           " itself: its copy goes to another file. Nothing was copied");
    if (db::holdsDatabase(dest))
        throw WouldReplace(dest.string() +
                           " holds a database already (a records file, a backup, or a copy a restore kept "
                           "aside), which a backup never replaces. Nothing was copied: name a new file");
}

// Puts the finished copy at dest. Where dest is free it is taken only if it is still free at that
// moment, so that a database put there meanwhile (by another copy of the program making the
// same day's backup) is never replaced.
void putInPlace(const fs::path& records, const fs::path& partial, const fs::path& dest)
{
    refuseToReplace(records, dest);
    if (!fs::exists(fs::symlink_status(dest))) {
        if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0)
            return;
        if (errno == EEXIST)
            refuseToReplace(records, dest);
        else if (errno != EINVAL && errno != ENOSYS)
            throw std::runtime_error(dest.string() + ": cannot be made: " + std::strerror(errno));
    }
    fs::rename(partial, dest);
}

} // namespace

void backUp(const fs::path& records, const fs::path& dest)
{
    if (!fs::is_regular_file(records))
        throw std::runtime_error(records.string() + ": no records file there");
    refuseToReplace(records, dest);
    const fs::path folder = fs::absolute(dest).parent_path();
    removeStoppedCopies(fs::absolute(records).parent_path());
    removeStoppedCopies(folder);
    // Made beside the copy under a name of its own, and put in place only once it is sound. What a
    // copy that was stopped left at that name goes first.
    std::string partialName = ".";
    partialName += dest.filename().string();
    partialName += ".partial-";
    partialName += std::to_string(::getpid());
    const fs::path partial = folder / partialName;
    removeLeftover(partial);
    const Fd made = newCopyFile(records, partial);
    if (!made)
        throw std::runtime_error(partial.string() + ": cannot be made: " + std::strerror(EEXIST));
    try {
        copyDatabase(records, partial);
        {
            const Handle copy(partial, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
            const std::string verdict = integrityOf(copy);
            if (verdict != "ok")
                throw std::runtime_error("the copy of " + records.string() + " failed its check: " + verdict);
        }
        finishCopy(made, partial);
        putInPlace(records, partial, dest);
        syncPath(folder, O_RDONLY | O_DIRECTORY);
    } catch (...) {
        removeLeftover(partial);
        throw;
    }
}

std::optional<fs::path> dailyBackup(const fs::path& records, year_month_day today)
{
    const fs::path folder = backupFolder(records);
    const fs::path dest = folder / backupName(today);
    if (fs::exists(dest))
        return std::nullopt;
    if (!fs::is_directory(folder)) {
        fs::create_directories(folder);
        likeRecordsFolder(records, folder);
    }
    try {
        backUp(records, dest);
    } catch (const WouldReplace&) {
        // Another copy of the program made the day's backup meanwhile.
        if (fs::exists(dest))
            return std::nullopt;
        throw;
    }
    rotateBackups(folder, today);
    return dest;
}

void rotateBackups(const fs::path& folder, year_month_day today)
{
    const auto backups = datedBackups(folder);
    // A backup's age counts the days between it and today, but a gap of more than a week between
    // two backups (or since the newest) counts as a week. Days of use on a sane clock are judged by
    // the calendar; a clock set ahead, even for many log-ins, ages the backups made before it by a
    // week, as a shut office would, not by the months it jumped.
    constexpr days longestGap{7};
    std::set<year_month_day> kept;
    std::map<year_month, year_month_day> newestOfMonth;
    days age{0};
    sys_days later = sys_days(today);
    for (auto it = backups.rbegin(); it != backups.rend(); ++it) {
        const year_month_day day = it->first;
        // A backup dated after today (the clock was set back) is not this rotation's to judge.
        if (sys_days(day) > sys_days(today)) {
            kept.insert(day);
            continue;
        }
        age += std::min(later - sys_days(day), longestGap);
        later = sys_days(day);
        if (age < days(30))
            kept.insert(day);
        if (age < days(366) && !newestOfMonth.count(year_month(day.year(), day.month())))
            newestOfMonth[year_month(day.year(), day.month())] = day;
    }
    for (const auto& [month, day] : newestOfMonth)
        kept.insert(day);
    for (const auto& [day, path] : backups) {
        if (!kept.count(day)) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
}

std::optional<fs::path> latestBackup(const fs::path& folder)
{
    const auto backups = datedBackups(folder);
    if (backups.empty())
        return std::nullopt;
    return backups.back().second;
}

std::optional<fs::path> latestBackup(const fs::path& folder, year_month_day notAfter)
{
    std::optional<fs::path> latest;
    for (const auto& [day, path] : datedBackups(folder))
        if (sys_days(day) <= sys_days(notAfter))
            latest = path;
    return latest;
}

year_month_day today()
{
    if (clock())
        return clock()();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return year_month_day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                          day{static_cast<unsigned>(local.tm_mday)}};
}

void setToday(std::function<year_month_day()> clock)
{
    store::clock() = std::move(clock);
}

void backUpInBackground(std::function<void(const std::string& why)> tell)
{
    Background& state = background();
    const std::lock_guard lock(state.mutex);
    if (state.running)
        return;
    if (state.thread.joinable())
        state.thread.join();
    const fs::path records = recordsFilePath();
    const year_month_day day = today();
    state.running = true;
    state.thread = std::thread([records, day, tell = std::move(tell), &state] {
        try {
            dailyBackup(records, day);
        } catch (const std::exception& error) {
            std::cerr << "kestran: today's backup was not made: " << error.what() << std::endl;
            const int dayNumber = static_cast<int>(sys_days(day).time_since_epoch().count());
            if (tell && state.toldOn.exchange(dayNumber) != dayNumber)
                tell(error.what());
        }
        state.running = false;
    });
}

void waitForBackup()
{
    Background& state = background();
    const std::lock_guard lock(state.mutex);
    if (state.thread.joinable())
        state.thread.join();
}

} // namespace store
