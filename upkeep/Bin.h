// The deletion bins as the administrator sees them: what is in them, and a row put back.
#pragma once

#include "upkeep/Records.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace upkeep {

struct BinEntry {
    Records kind;
    // The ID as the bin holds it: a whole number, or the text or real number a file of another
    // layout gave the row; empty when it has none.
    std::string id;
    std::string name;
    // UTC, as the bin keeps it.
    std::string deletedAt;
};
std::vector<BinEntry> binEntries(const std::filesystem::path& file);

enum class BinRestore { Restored, NotInBin, IdTaken };
// Puts the latest deleted row with that ID back with its own ID, and takes it out of the bin, in
// one transaction; nothing is written when it cannot be put back.
BinRestore restoreFromBin(const std::filesystem::path& file, Records kind, std::int64_t id);

} // namespace upkeep
