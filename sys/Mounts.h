// The mount table: where a drive the records live on is meant to be, and whether it is there.
#pragma once

#include <filesystem>
#include <optional>

namespace sys {

// The outermost mount point that the fstab lists above (or at) the folder and that the mounts
// table does not show mounted; nothing when there is none or the fstab cannot be read.
std::optional<std::filesystem::path> unmountedMountPoint(const std::filesystem::path& folder,
                                                         const std::filesystem::path& fstab = "/etc/fstab",
                                                         const std::filesystem::path& mounts = "/proc/self/mounts");

} // namespace sys
