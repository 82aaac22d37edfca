// The records file and the two fixed ways of naming it. Which action opens with which string is
// part of each action; both reach the same file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace store {

inline constexpr std::string_view ConnectionStringPlain =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=D:\\Kestranwork\\kestran.mdb;";
inline constexpr std::string_view ConnectionStringNoPersist =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=D:\\Kestranwork\\kestran.mdb;Persist Security Info=False";

// The records file as the user knows it: the one the settings file names, or else the Data
// Source, D:\Kestranwork\kestran.mdb. Both throw db::SettingsError when the settings are refused.
std::string recordsFileName();

// Where the records file is on this machine: the settings' file, or else the Data Source through
// the drive mapping.
std::filesystem::path recordsFilePath();

} // namespace store
