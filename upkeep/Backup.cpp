#include "upkeep/Backup.h"

#include "db/Connection.h"
#include "db/Content.h"
#include "db/Error.h"
#include "store/ConnectionStrings.h"
#include "store/Copies.h"
#include "sys/Files.h"
#include "upkeep/Leftovers.h"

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

namespace upkeep {

namespace {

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

void openCopy(db::Connection& connection, const fs::path& copy)
{
    try {
        connection.OpenFile(copy, {db::Access::ReadWrite, false, true});
    } catch (const db::Error& error) {
        if (error.kind() == db::ErrorKind::LinkRefused)
            throw db::Error(error.kind(),
                            copy.string() + ": its path goes through a symbolic link, which is never followed");
        throw db::Error(error.kind(), copy.string() + ": " + error.what());
    }
}

void copyDatabase(db::Connection& source, const fs::path& copy, const std::string& what)
{
    db::Connection dest;
    openCopy(dest, copy);
    // One step: the whole file under one read lock, so the copy is one moment of it.
    try {
        source.copyPagesTo(dest)->finish();
    } catch (const db::Error& error) {
        throw db::Error(error.kind(), what + " could not be copied: " + error.what());
    }
}

void copyDatabase(const fs::path& source, const fs::path& copy)
{
    db::Connection from;
    from.OpenFile(source, {db::Access::ReadOnly, true, true});
    copyDatabase(from, copy, source.string());
}

std::string backupName(year_month_day day)
{
    char name[32];
    std::snprintf(name, sizeof name, "kestran-%04d-%02u-%02u.mdb", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return name;
}

namespace {

// The provider's verdict on a copy just made, read without following a link: "ok" when sound.
std::string verdictOnCopy(const fs::path& copy)
{
    try {
        db::Connection check;
        check.OpenFile(copy, {db::Access::ReadOnly, false, true});
        return check.integrityCheck();
    } catch (const db::Error& error) {
        return error.what();
    }
}

// A copy never takes the place of the records or of another copy of them.
void refuseToReplace(const fs::path& records, const fs::path& dest)
{
    std::error_code error;
    if (fs::equivalent(records, dest, error))
        throw store::WouldReplace(dest.string() + " is the records file " + records.string() +
                                  " itself: its copy goes to another file. Nothing was copied");
    if (db::holdsDatabase(dest))
        throw store::WouldReplace(dest.string() +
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
        if (sys::renameToFree(partial, dest))
            return;
        if (errno == EEXIST)
            refuseToReplace(records, dest);
        else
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
    store::removeLeftover(partial);
    const sys::Fd made = store::newCopyFile(records, partial);
    if (!made)
        throw std::runtime_error(partial.string() + ": cannot be made: " + std::strerror(EEXIST));
    try {
        copyDatabase(records, partial);
        if (const std::string verdict = verdictOnCopy(partial); verdict != "ok")
            throw std::runtime_error("the copy of " + records.string() + " failed its check: " + verdict);
        store::finishCopy(made, partial);
        putInPlace(records, partial, dest);
        sys::syncFolder(folder);
    } catch (...) {
        store::removeLeftover(partial);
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
        store::likeRecordsFolder(records, folder);
    }
    try {
        backUp(records, dest);
    } catch (const store::WouldReplace&) {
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
    upkeep::clock() = std::move(clock);
}

void backUpInBackground(std::function<void(const std::string& why)> tell)
{
    // Records on a server are backed up by kestran-admin on a timer: a PC has no file to copy.
    if (!db::Connection::serverInSettings().empty())
        return;
    Background& state = background();
    const std::lock_guard lock(state.mutex);
    if (state.running)
        return;
    if (state.thread.joinable())
        state.thread.join();
    const fs::path records = store::recordsFilePath();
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

} // namespace upkeep
