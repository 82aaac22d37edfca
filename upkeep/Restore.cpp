#include "upkeep/Restore.h"

#include "db/Connection.h"
#include "db/Content.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Recordset.h"
#include "store/Copies.h"
#include "store/Schema.h"
#include "sys/Files.h"
#include "upkeep/Backup.h"
#include "upkeep/Leftovers.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace upkeep {

namespace {

namespace schema = store::schema;

std::string localStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// The provider's verdict on a file opened for reading only: "ok" when sound; with the three
// tables, "ok" only when it also holds the three tables of a records file.
std::string verdictOn(const fs::path& file, bool followLinks = true, bool threeTables = true)
{
    try {
        db::Connection connection;
        connection.OpenFile(file, {db::Access::ReadOnly, followLinks, true});
        const std::string verdict = connection.integrityCheck();
        if (verdict != "ok" || !threeTables)
            return verdict;
        const std::vector<std::string> tables = connection.tables();
        const bool all = std::all_of(std::begin(schema::recordsTables), std::end(schema::recordsTables),
                                     [&](std::string_view wanted) { return db::hasName(tables, wanted); });
        return all ? "ok" : "it does not hold the three tables of a records file";
    } catch (const db::Error& error) {
        return error.what();
    }
}

// How many names beside the records file a restore tries for the file as it was (one a second
// is taken; more would mean something keeps making them).
constexpr int namesTried = 100;

// The n-th name, free or not, under which a restore keeps the records file as it was.
fs::path asideName(const fs::path& file, int n)
{
    std::string name = file.string();
    name += ".before-restore-";
    name += localStamp();
    if (n > 1) {
        name += '-';
        name += std::to_string(n);
    }
    return name;
}

// The records file as it was, copied aside by a restore: under a temporary name until the
// restore is done, and under its own name once it is.
struct Aside {
    fs::path name;
    fs::path partial;
    // Open, and so marked as worked on, until the restore is done.
    sys::Fd made;
};

// Copies the records file, as it is, to a new file beside it through the connection that holds
// its lock. Opening the file any other way would let go of that lock: a POSIX lock belongs to
// the process and the file, and goes at the first close of any descriptor on the file, after
// which another copy of the program could write while the connection here believes it holds the
// lock.
Aside keepCopy(const fs::path& file, db::Connection& locked)
{
    for (int n = 1; n < namesTried; ++n) {
        const fs::path name = asideName(file, n);
        if (fs::exists(fs::symlink_status(name)))
            continue;
        const fs::path partial = name.string() + ".partial";
        sys::Fd made = store::newCopyFile(file, partial);
        if (!made)
            continue;
        try {
            copyDatabase(locked, partial, file.string());
            store::finishCopy(made, partial);
        } catch (...) {
            store::removeLeftover(partial);
            throw;
        }
        return {name, partial, std::move(made)};
    }
    throw std::runtime_error(file.string() + ": no free name beside it to keep the file as it was");
}

// Gives a copy kept aside its own name, which only a free name can be.
bool finishName(const fs::path& partial, const fs::path& name)
{
    return sys::renameToFree(partial, name);
}

// A copy kept aside by a restore that was stopped: that restore changed nothing when the records
// still hold what the copy holds (or the copy was never whole), and the copy then goes; otherwise
// it is the records as they were before the restore, and is kept under its finished name.
std::vector<std::string> settleStoppedRestores(const fs::path& file)
{
    std::vector<std::string> notes;
    for (const fs::path& name : secondNames(file)) {
        if (::unlink(name.c_str()) == 0)
            notes.push_back("removed " + name.string() +
                            ", another name of the records file left by a restore that was stopped before it "
                            "replaced the file");
    }
    const std::string ours = file.filename().string() + ".before-restore-";
    for (const StoppedCopy& copy : stoppedCopies(fs::absolute(file).parent_path())) {
        if (!copy.keptAside || !copy.path.filename().string().starts_with(ours))
            continue;
        bool same = verdictOn(copy.path, false, false) != "ok";
        if (!same) {
            try {
                same = db::sameContent(file, copy.path);
            } catch (const db::Error&) {
                // The records cannot be compared with it: it is kept.
            }
        }
        const std::string name = copy.path.string();
        if (same) {
            store::removeLeftover(copy.path);
            notes.push_back("removed " + name +
                            ", a copy kept aside by a restore that was stopped before it changed "
                            "the records");
            continue;
        }
        const fs::path finished = name.substr(0, name.size() - std::string_view(".partial").size());
        if (finishName(copy.path, finished))
            notes.push_back("a restore was stopped after it had put its backup in place: the records file as it was "
                            "before it is kept as " +
                            finished.string());
        else
            notes.push_back("a restore was stopped after it had put its backup in place: the records file as it was "
                            "before it is kept as " +
                            name);
    }
    return notes;
}

std::runtime_error notRestored(const fs::path& file, const std::string& why)
{
    return std::runtime_error(file.string() + " was not restored and is as it was: " + why);
}

// How often the copy aside is made again when another copy of the program commits a change
// between the copy and the restore's lock, before the restore gives up as for a busy file.
constexpr int copiesAside = 3;

// Copies the backup's pages over a sound file in one write of the file's own: its journal keeps
// the file whole through a crash, and a copy of the program that has the file open (the student
// list) then sees the restored rows. The file is copied aside first, under its read lock (only a
// connection that is not writing can be copied from); the restore then takes the write lock, and
// should another copy of the program have committed a change in between, the copy aside no
// longer holds what is replaced, and is made again. So no change is ever lost between the copy
// and the restore, and one in the middle of a write when the restore wants to write makes it wait,
// or stop changing nothing. Returns where the file as it was is kept, or nothing for a file that
// cannot be read as a database: only such a file is replaced whole.
std::optional<fs::path> restoreInPlace(const fs::path& file, const fs::path& backup)
{
    db::Connection records;
    db::Connection source;
    std::optional<Aside> aside;
    const auto dropAside = [&] {
        if (aside)
            store::removeLeftover(aside->partial);
        aside.reset();
    };
    try {
        records.OpenFile(file);
        source.OpenFile(backup, {db::Access::ReadOnly});
        for (int attempt = 1;; ++attempt) {
            std::uint64_t version = 0;
            {
                const db::Transaction read(records, db::TransactionKind::Deferred);
                // Reading the tables takes the read lock, and tells a file that is no database.
                records.tables();
                version = records.dataVersion();
                aside.emplace(keepCopy(file, records));
            }
            const std::unique_ptr<db::PageCopy> copy = source.copyPagesTo(records);
            copy->lock();
            if (records.dataVersion() == version) {
                copy->finish();
                break;
            }
            dropAside();
            if (attempt == copiesAside)
                throw db::Error(db::ErrorKind::Busy, "the records file changed at every try");
        }
    } catch (const db::Error& error) {
        dropAside();
        if (error.kind() == db::ErrorKind::Busy)
            throw std::runtime_error(file.string() +
                                     " is in use by another copy of the program: try again when it is idle");
        if (error.kind() == db::ErrorKind::Damaged)
            return std::nullopt;
        throw notRestored(file, error.what());
    } catch (const std::exception& error) {
        dropAside();
        throw notRestored(file, error.what());
    }
    // Done: the copy aside is the file as it was before a restore that happened.
    if (!finishName(aside->partial, aside->name))
        return aside->partial;
    sys::syncFolder(fs::absolute(file).parent_path());
    return aside->name;
}

// Puts the backup in the place of a records file that cannot be read as a database, or of none. The copy is
// made and checked beside the file first; the file keeps its place until the copy takes it, and
// is then kept under a name of its own, which is returned.
fs::path replaceWhole(const fs::path& file, const fs::path& backup, bool hadFile)
{
    const auto failed = [&](const std::string& why) {
        return hadFile ? notRestored(file, why) : std::runtime_error(file.string() + " was not restored: " + why);
    };
    // Made anew under a name of the program's own (what a restore that was stopped left there goes
    // first), and renamed into place once whole and sound.
    const fs::path partial = file.string() + ".restoring";
    store::removeLeftover(partial);
    try {
        const sys::Fd made = store::newCopyFile(file, partial);
        if (!made)
            throw std::runtime_error(partial.string() + ": cannot be made: " + std::strerror(EEXIST));
        try {
            copyDatabase(backup, partial);
            if (const std::string verdict = verdictOn(partial, false); verdict != "ok")
                throw std::runtime_error("the copy of " + backup.string() + " failed its check: " + verdict);
            store::finishCopy(made, partial);
        } catch (...) {
            store::removeLeftover(partial);
            throw;
        }
    } catch (const std::exception& error) {
        throw failed(error.what());
    }
    if (!hadFile) {
        fs::rename(partial, file);
        return {};
    }

    // The file as it was gets a second name first (a hard link), so that there is a records file
    // at every moment; on a file system without hard links it is renamed.
    fs::path aside;
    bool linked = false;
    for (int n = 1; n < namesTried && aside.empty(); ++n) {
        const fs::path name = asideName(file, n);
        if (::link(file.c_str(), name.c_str()) == 0) {
            aside = name;
            linked = true;
        } else if (errno != EEXIST && !fs::exists(fs::symlink_status(name))) {
            if (::rename(file.c_str(), name.c_str()) != 0) {
                const int error = errno;
                store::removeLeftover(partial);
                throw failed("it cannot be kept under another name: " + std::string(std::strerror(error)));
            }
            aside = name;
        }
    }
    if (aside.empty()) {
        store::removeLeftover(partial);
        throw failed("there is no free name beside it to keep it under");
    }
    // A journal beside the file is the file's own: left there, SQLite would play it into the
    // restored file.
    const fs::path journal = file.string() + "-journal";
    const fs::path asideJournal = aside.string() + "-journal";
    const bool hadJournal = fs::exists(fs::symlink_status(journal));
    if ((hadJournal && ::rename(journal.c_str(), asideJournal.c_str()) != 0) ||
        ::rename(partial.c_str(), file.c_str()) != 0) {
        const int error = errno;
        if (hadJournal)
            ::rename(asideJournal.c_str(), journal.c_str());
        store::removeLeftover(partial);
        if (linked) {
            ::unlink(aside.c_str());
        } else if (::rename(aside.c_str(), file.c_str()) != 0) {
            throw std::runtime_error(file.string() + " was not restored: " + std::strerror(error) +
                                     "; the file as it was is kept as " + aside.string());
        }
        throw failed(std::strerror(error));
    }
    return aside;
}

// A backup a restore may put in the file's place, or the reason it may not.
void checkRestorable(const fs::path& file, const fs::path& backup)
{
    if (!fs::is_regular_file(backup))
        throw std::runtime_error(backup.string() + ": no backup there");
    std::error_code error;
    if (fs::equivalent(backup, file, error))
        throw std::runtime_error(backup.string() + " is the records file itself: a restore puts a backup in its " +
                                 "place. Name a backup, for example one in " + backupFolder(file).string());
    if (const std::string verdict = verdictOn(backup); verdict != "ok")
        throw std::runtime_error(backup.string() + " is not a sound backup: " + verdict);
}

RecordCounts countsOf(const fs::path& file)
{
    db::Connection connection;
    connection.OpenFile(file, {db::Access::ReadOnly});
    return countRecords(connection);
}

} // namespace

RecordCounts countRecords(db::Connection& connection)
{
    const auto count = [&](std::string_view table) {
        db::Recordset rows;
        rows.Open("SELECT count(*) AS n FROM " + db::quoteIdentifier(table), connection, db::adOpenStatic,
                  db::adLockReadOnly);
        return std::get<std::int64_t>(rows.Fields().Item("n").Value);
    };
    return {count(schema::studentTable), count(schema::teacherTable), count(schema::usersTable)};
}

RestorePlan planRestore(const fs::path& file, const fs::path& backup)
{
    checkRestorable(file, backup);
    RestorePlan plan;
    plan.backup = countsOf(backup);
    plan.hasFile = fs::exists(file);
    if (plan.hasFile) {
        try {
            plan.now = countsOf(file);
        } catch (const db::Error& error) {
            plan.unreadable = error.what();
        }
    }
    return plan;
}

RestoreReport restoreBackup(const fs::path& file, const fs::path& backup)
{
    checkRestorable(file, backup);
    RestoreReport report;
    removeStoppedCopies(fs::absolute(file).parent_path());
    const bool hadFile = fs::exists(file);
    if (hadFile) {
        report.notes = settleStoppedRestores(file);
        if (std::optional<fs::path> aside = restoreInPlace(file, backup)) {
            report.keptAside = *aside;
            return report;
        }
    }
    report.keptAside = replaceWhole(file, backup, hadFile);
    return report;
}

} // namespace upkeep
