#include "store/Backup.h"

#include "db/Error.h"
#include "store/ConnectionStrings.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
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

// Gives the copy the records file's owner, group and mode: a file through the descriptor that
// made it, a folder by its name without following a link. Where the group cannot be given (the
// copy is not made by the file's owner, nor by root), the copy is kept to its own owner rather
// than shared with a group that has no business reading it.
void likeRecords(const fs::path& records, int fd, const fs::path& copy, bool folder)
{
    struct stat of {};
    if (::stat(records.c_str(), &of) != 0)
        throw std::runtime_error(records.string() + ": cannot read its owner and mode");
    mode_t mode = of.st_mode & 0777;
    const auto own = [&](uid_t uid, gid_t gid) {
        return fd >= 0 ? ::fchown(fd, uid, gid) : ::fchownat(AT_FDCWD, copy.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW);
    };
    if (own(of.st_uid, of.st_gid) != 0 && own(static_cast<uid_t>(-1), of.st_gid) != 0)
        mode &= 0700;
    // Whoever may read the file may open the folder; whoever may write it may change the folder.
    if (folder)
        mode |= (mode & 0444) >> 2;
    if ((fd >= 0 ? ::fchmod(fd, mode) : ::fchmodat(AT_FDCWD, copy.c_str(), mode, AT_SYMLINK_NOFOLLOW)) != 0)
        throw std::runtime_error(copy.string() + ": cannot set its mode");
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

std::map<year_month_day, fs::path> datedBackups(const fs::path& folder)
{
    std::map<year_month_day, fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (const auto day = dayOf(entry.path().filename().string()); day && entry.is_regular_file())
            found[*day] = entry.path();
    return found;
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

void backUp(const fs::path& records, const fs::path& dest)
{
    if (!fs::is_regular_file(records))
        throw std::runtime_error(records.string() + ": no records file there");
    // Made beside the copy under a name of its own, and put in place only once it is sound. What a
    // copy that was stopped left at that name goes first.
    std::string partialName = ".";
    partialName += dest.filename().string();
    partialName += ".partial-";
    partialName += std::to_string(::getpid());
    const fs::path partial = dest.parent_path() / partialName;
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
        fs::rename(partial, dest);
        syncPath(dest.parent_path(), O_RDONLY | O_DIRECTORY);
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
    backUp(records, dest);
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
    return backups.rbegin()->second;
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

void backUpInBackground()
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
    state.thread = std::thread([records, day, &state] {
        try {
            dailyBackup(records, day);
        } catch (const std::exception& error) {
            std::cerr << "kestran: today's backup was not made: " << error.what() << std::endl;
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
