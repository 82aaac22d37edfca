// The administrator's upkeep of records kept on a PostgreSQL server: backups made by pg_dump into
// archives, restores by pg_restore, the server's own check, and the move of a records file's rows
// to the server. The server is named by its libpq connection string; passwords stay in libpq's
// own files, and nothing here ever holds one.
#pragma once

#include "upkeep/Programs.h"
#include "upkeep/Restore.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace db {
class Connection;
}

namespace upkeep {

// The server the settings name (its connection string), or nothing: the records are in the file.
std::optional<std::string> recordsServer();
// Where the server's backups go: the settings' backups=, otherwise /var/lib/kestran/backups.
std::filesystem::path serverBackupFolder();
// Opens the server's records; a db::Error when it cannot be reached or refuses the account.
void openServer(db::Connection& connection);
// Puts each table's ID sequence after the highest ID it holds, once rows came with their own IDs.
void settleIdSequences(db::Connection& connection);

// What a failure of the server, or of one of PostgreSQL's programs talking to it, means, in plain
// words: "the server cannot be reached", "the server refused the account", "the server refused
// access", or empty when the message tells none of them.
std::string plainWordsFor(const std::string& programMessage);

// A failure to reach or read the server's records, in plain words first (unreachable, the account
// refused, access refused), then the provider's own.
std::string serverTrouble(const std::exception& error);

// Writes an archive of the server's records (pg_dump -Fc) to dest, which must not be there: made
// under a temporary name beside it with a backup's mode and the folder's group, put on the disk,
// read back as an archive, and only then given its name. A dest that is there already (a file of
// any kind) is never replaced: store::WouldReplace, and nothing is written. A dump that fails
// leaves no file, and throws std::runtime_error with pg_dump's message.
void dumpServer(const std::string& server, const std::filesystem::path& dest);

// Dumps the server's records into the folder (made where missing) before a restore or a move
// replaces them: kestran.before-BEFORE-WHEN.dump, never over another file. The dump made.
std::filesystem::path keepServerAside(const std::string& server, const std::filesystem::path& folder,
                                      std::string_view before);

// The day's backup of the server in the folder (kestran-YYYY-MM-DD.dump) unless it has one, then
// the rotation of the server's backups, as the file's are rotated. The path made, or nothing when
// the day had its backup already.
std::optional<std::filesystem::path> dailyServerBackup(const std::string& server, const std::filesystem::path& folder,
                                                       std::chrono::year_month_day today);

// The students, teachers and users in an archive, counted from its data (pg_restore reads it); a
// std::runtime_error naming the file when it is not an archive of the records.
RecordCounts countsInArchive(const std::filesystem::path& archive);

struct ServerRestoreReport {
    // The archive the server's records were dumped into before the restore.
    std::filesystem::path keptAside;
};
// Puts the archive's records on the server in one transaction (pg_restore --clean --if-exists
// --single-transaction --no-owner): the server's records are first dumped into the folder
// (kestran.before-restore-WHEN.dump), and the ID sequences are set after the restored IDs. A
// restore that fails leaves the server as it was, and throws with pg_restore's message.
ServerRestoreReport restoreServer(const std::string& server, const std::filesystem::path& archive,
                                  const std::filesystem::path& folder);

// The server's part of the administrator's check: tables and fields, rows per table, pg_amcheck's
// findings where it is installed, and the server's backups.
struct ServerCheck {
    std::vector<std::string> problems;
    // What is worth knowing and is no fault (pg_amcheck not installed).
    std::vector<std::string> notes;
    std::vector<std::pair<std::string, std::int64_t>> rows;
    std::optional<std::filesystem::path> lastBackup;
};
ServerCheck checkServer(const std::string& server);

// The server's tables, fields and indexes, made where missing (create) or checked: the names of
// the tables that are missing, empty when all are there.
std::vector<std::string> missingServerTables(db::Connection& connection);
void createServerTables(db::Connection& connection);

// Moving a records file to the server.
struct MigrateOptions {
    // Replace the rows the server holds; without it, a server with records is refused.
    bool replace = false;
    bool dryRun = false;
};
struct MigrateReport {
    // Rows per table, as read from the file (and written, unless it was a dry run).
    std::vector<std::pair<std::string, std::int64_t>> rows;
    // The archive the server's records were dumped into before they were replaced.
    std::filesystem::path keptAside;
};
// A value the server cannot hold, named by its table, row and field.
struct RefusedValue {
    std::string table;
    std::string row; // "ID 42", or "row 3" in a table without IDs
    std::string field;
    std::string why;
};
class MigrationRefused : public std::runtime_error {
public:
    MigrationRefused(const std::string& message, std::vector<RefusedValue> values = {})
        : std::runtime_error(message), refused(std::move(values))
    {
    }
    std::vector<RefusedValue> refused;
};
// The server's records hold rows already: the move needs MigrateOptions::replace.
class ServerNotEmpty : public std::runtime_error {
public:
    ServerNotEmpty(const std::string& message, RecordCounts counts) : std::runtime_error(message), now(counts) {}
    RecordCounts now;
};
// Copies every row of the file's tables (users, student, Teacher, their bins, the history) to the
// server in one transaction, with their IDs, then sets the ID sequences after them. Every value is
// checked first against the server's field for it: text with a NUL character or bytes that are
// not UTF-8, binary data, a value of another type than its field, a user name the server holds
// once in any letter case given twice; any such refuses the move (MigrationRefused names them all)
// and nothing is written. The file is only read.
MigrateReport migrateFile(const std::filesystem::path& file, const std::string& server, const MigrateOptions& options);

// The counts in a records file, for the question before a move.
RecordCounts countsInFile(const std::filesystem::path& file);

} // namespace upkeep
