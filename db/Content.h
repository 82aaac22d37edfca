// What a database file holds, looked at from outside the records: whether a file is a database
// at all, and whether two hold the same.
#pragma once

#include <filesystem>

namespace db {

// Whether the file (followed through links) begins as every SQLite database does: a records
// file, a backup or a copy a restore kept aside, whatever its name. False for a file that cannot
// be read, and for anything but a plain file.
bool holdsDatabase(const std::filesystem::path& file);

// Whether two database files hold the same: the same tables, indexes, views and triggers, and in
// every table the same rows (by rowid too, where a table has one), whatever the order of their
// pages. Nothing is written to either. Throws db::Error when either cannot be read.
bool sameContent(const std::filesystem::path& one, const std::filesystem::path& other);

} // namespace db
