// Makes a records file ready for the program: checks the folder it lies in, and makes the folder,
// the file and the tables only where they are missing. An existing file keeps every row it has,
// and its owner, group and mode.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace upkeep {

// The group the package makes for the office: every member can read and write the one file.
inline constexpr std::string_view officeGroup = "kestran";

struct SetupRequest {
    // Make the folder and the file when they are missing. Without it a missing file stays
    // missing: on a drive or share that is not mounted, a new file would hide the office's.
    bool create = false;
    // The group given to a folder or file the setup makes; empty: the group the system gives.
    std::string group;
};

struct SetupReport {
    bool created = false;
    // Another copy of the program held the file busy: its tables were not checked (a warning says
    // so).
    bool busy = false;
    // What the setup could not do that leaves the file usable: a mode a file system would not
    // take, a file another copy of the program held busy. Each says what to do.
    std::vector<std::string> warnings;
};

// Why the setup stopped. what() says what is wrong and, where someone can mend it, how.
class SetupError : public std::runtime_error {
public:
    enum class Kind {
        Missing, // the folder or the file is not there, and making it was not asked for
        Unsafe, // the folder or the file is not what it must be for the office's records
        Failed, // something could not be made or opened
    };
    SetupError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// Checks, and makes where asked and needed, the folder, the file and its tables. The folder must
// be one that no account outside its owner and group can write to, and the file a plain file
// (never followed through a symbolic link). New folders get the mode 2770 (parents above them
// 0755) and a new file 0660, whatever the umask. Nothing is made below a mount point that
// /etc/fstab lists and that is not mounted.
SetupReport setUpRecordsFile(const std::filesystem::path& file, const SetupRequest& request = {});

// setUpRecordsFile asked to create: for tests and benchmarks that want a fresh file.
void createRecordsFile(const std::filesystem::path& file);

} // namespace upkeep
