// Turns the "Data Source" of a connection string into a file name on this machine: the records
// file the settings name (Settings.h), or else the Data Source through the drive mapping.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace db {

// The value of one attribute of a connection string ("Key=Value;Key=Value"), key matched
// whatever its letter case; nothing when the attribute is absent.
std::optional<std::string> connectionAttribute(std::string_view connectionString, std::string_view key);

// A Windows drive path ("D:\Kestranwork\kestran.mdb") as this machine sees it. On Windows it is
// used as it stands; elsewhere a drive is reached below a mount root, the way Linux mounts
// Windows drives (/mnt/d/Kestranwork/kestran.mdb). A path without a drive letter only has its
// backslashes turned into slashes.
std::filesystem::path mapDrivePath(std::string_view windowsPath, const std::filesystem::path& mountRoot);

// The mount root every connection uses: /mnt unless a test has put a folder of its own there.
const std::filesystem::path& mountRoot();
void setMountRoot(std::filesystem::path root);

// The file a connection string names on this machine: the records file of the settings file
// where there is one (every connection string names the one records file), otherwise its Data
// Source mapped with the current mount root. Refused settings throw SettingsError.
std::filesystem::path dataSourcePath(std::string_view connectionString);

// The same file as the user knows it: the path the settings name, or else the Data Source as
// written (D:\Kestranwork\kestran.mdb).
std::string dataSourceName(std::string_view connectionString);

// A file name as SQLite takes it: UTF-8 on every system. On Windows a path's own narrow form is
// in the ANSI code page, which loses every letter outside it.
std::string sqliteFileName(const std::filesystem::path& file);

} // namespace db
