/*
 * Finds, by name, the files that stopped backups and restores left behind. temporaryNamed maps a
 * file name to the kind of run that makes it. stoppedCopies walks one folder, judges each journal
 * by its database's name, and keeps only files that sys::workedOn says no run is using, sorted by
 * path. secondNames finds other names in the records file's folder that are the same file as the
 * records file. removeStoppedCopies removes what stoppedCopies finds, except copies kept aside by
 * a restore.
 */
#include "upkeep/Leftovers.h"

#include "store/Copies.h"
#include "sys/Files.h"

#include <algorithm>
#include <optional>

namespace fs = std::filesystem;

namespace upkeep {

namespace {

// What run, if any, makes a temporary file of that name.
std::optional<StoppedCopy> temporaryNamed(const fs::path& path)
{
    const std::string name = path.filename().string();
    const std::size_t partial = name.rfind(".partial-");
    // 9 is the length of ".partial-"; at least one character must follow it, and all of them must
    // be digits. ".x.partial-42" matches, while ".x.partial-" and ".x.partial-4a" do not.
    if (name.starts_with('.') && partial != std::string::npos && partial + 9 < name.size() &&
        name.find_first_not_of("0123456789", partial + 9) == std::string::npos)
        return StoppedCopy{path, "a backup"};
    if (name.ends_with(".restoring"))
        return StoppedCopy{path, "a restore"};
    // A file a restore set aside before replacing the records file: kept aside, so
    // removeStoppedCopies leaves it.
    if (name.find(".before-restore-") != std::string::npos && name.ends_with(".partial"))
        return StoppedCopy{path, "a restore", true};
    return std::nullopt;
}

} // namespace

std::vector<StoppedCopy> stoppedCopies(const fs::path& folder)
{
    std::vector<StoppedCopy> found;
    std::error_code error;
    // With an error code, a folder that is missing or unreadable yields no entries instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        fs::path path = entry.path();
        // A journal goes with its file; one whose file is gone is a stopped run's too.
        if (const std::string name = path.filename().string(); name.ends_with("-journal")) {
            // 8 is the length of "-journal". A journal whose database still exists, even as a
            // link, is skipped, since the database's own entry covers it; otherwise the journal is
            // judged, and reported, under its database's name.
            path = folder / name.substr(0, name.size() - 8);
            if (fs::exists(fs::symlink_status(path)))
                continue;
        }
        if (std::optional<StoppedCopy> copy = temporaryNamed(path); copy && !sys::workedOn(path))
            found.push_back(std::move(*copy));
    }
    // Directory order is unspecified, so sorting keeps reports and removals in one fixed order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return found;
}

std::vector<fs::path> secondNames(const fs::path& file)
{
    std::vector<fs::path> found;
    const std::string ours = file.filename().string() + ".before-restore-";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::absolute(file).parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        std::error_code unlike;
        // Partial copies and journals are left to stoppedCopies. is_regular_file follows links, so
        // links are excluded explicitly, and equivalent keeps only names of this very file.
        if (name.starts_with(ours) && !name.ends_with(".partial") && !name.ends_with("-journal") &&
            entry.is_regular_file(unlike) && !entry.is_symlink(unlike) && fs::equivalent(entry.path(), file, unlike))
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

void removeStoppedCopies(const fs::path& folder)
{
    for (const StoppedCopy& copy : stoppedCopies(folder))
        if (!copy.keptAside)
            store::removeLeftover(copy.path);
}

} // namespace upkeep
