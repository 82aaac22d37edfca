/*
 * Finds a mount point that the fstab lists over a folder but that the live mount table does not
 * show as mounted. Both tables are read with the mntent calls into normalised absolute paths.
 * Fstab entries are sorted and the first one that covers the folder and is missing from the
 * mounted list is returned. On Windows the answer is always nothing.
 */
#include "sys/Mounts.h"

#ifndef _WIN32
#include <mntent.h>
#include <stdio.h>
#endif

#include <algorithm>
#include <vector>

namespace sys {

namespace fs = std::filesystem;

#ifdef _WIN32

// Windows has no mount table of this kind: a drive is there or it is not.
std::optional<fs::path> unmountedMountPoint(const fs::path&, const fs::path&, const fs::path&)
{
    return std::nullopt;
}

#else

std::optional<fs::path> unmountedMountPoint(const fs::path& folder, const fs::path& fstab, const fs::path& mounts)
{
    auto mountDirs = [](const fs::path& table) {
        std::vector<fs::path> dirs;
        FILE* in = ::setmntent(table.c_str(), "r");
        if (!in)
            return dirs;
        while (const mntent* entry = ::getmntent(in)) {
            fs::path dir = fs::path(entry->mnt_dir).lexically_normal();
            // The root is skipped because it covers every folder. A trailing separator left by
            // normalising, as in "/mnt/data/", is cut so that the entry compares equal with its
            // form in the other table.
            if (dir.is_absolute() && dir != dir.root_path()) {
                if (!dir.has_filename())
                    dir = dir.parent_path();
                dirs.push_back(dir);
            }
        }
        ::endmntent(in);
        return dirs;
    };
    const fs::path at = fs::absolute(folder).lexically_normal();
    auto covers = [&](const fs::path& dir) {
        // Compared element by element: "/mnt" covers "/mnt/data/x", since all of its elements
        // matched, but it does not cover "/mnt2".
        const auto [end, rest] = std::mismatch(dir.begin(), dir.end(), at.begin(), at.end());
        return end == dir.end();
    };
    std::vector<fs::path> listed = mountDirs(fstab);
    // Paths sort element by element with a prefix first, so "/mnt" comes before "/mnt/data" and
    // the first match found is the outermost.
    std::sort(listed.begin(), listed.end());
    const std::vector<fs::path> mounted = mountDirs(mounts);
    for (const fs::path& dir : listed) {
        if (covers(dir) && std::find(mounted.begin(), mounted.end(), dir) == mounted.end())
            return dir;
    }
    return std::nullopt;
}

#endif

} // namespace sys
