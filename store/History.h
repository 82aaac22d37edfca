// The history of changes in the records: who changed what and when, written in the same
// transaction as each change, read back newest first, and a change undone. Every value the
// history keeps (a field's old and new value, a whole row) is held as JSON text that says how the
// records held it (text, a whole or a real number, nothing), so that it goes back exactly; the
// statements are plain SQL any provider takes, and the time is the program's own (UTC).
#pragma once

#include "db/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {
class Connection;
}

namespace store {

namespace schema {
inline constexpr std::string_view historyTable = "history";
// Change: the change's number, never given twice. At: UTC, "YYYY-MM-DD HH:MM:SS". Account: who
// made it. Table_name and Row_id: the row it is about (a users row by its Username). Field: the
// field changed, NULL for a whole row. Old_value and New_value: JSON (a value, or for a whole row
// an object of its fields), NULL for none. Undoes: the change an undo put back. Noticed: a reset
// the account's owner has been told of at log-in.
inline constexpr std::string_view createHistory =
    "CREATE TABLE IF NOT EXISTS history (Change INTEGER PRIMARY KEY AUTOINCREMENT, At TEXT NOT NULL, "
    "Account TEXT, Action TEXT NOT NULL, Table_name TEXT NOT NULL, Row_id INTEGER, Username TEXT, Field TEXT, "
    "Old_value TEXT, New_value TEXT, Undoes INTEGER, Noticed INTEGER)";
// One row's history among millions is read through this index, not by reading them all.
inline constexpr std::string_view createHistoryRowIndex =
    "CREATE INDEX IF NOT EXISTS history_row ON history (Table_name, Row_id)";
} // namespace schema

// Who the changes this program makes are made by: the name the user logged in with, set at log-in
// and cleared at log-out. Without one (before anyone has logged in: a sign-up, a reset, or the
// administrator's tool), the system account the program runs as.
void setSessionUser(std::string name);
std::string actingAccount();

// The time of a change as the history and the bins keep it: UTC, "YYYY-MM-DD HH:MM:SS".
std::string utcNow();

// A field's value as the history keeps it: JSON that says how the records held it.
std::string encodeValue(const db::Value& value);
// A value as the history keeps it, back; nothing when it is not one the history writes.
std::optional<db::Value> decodeValue(std::string_view json);

// A whole row: each field by name with its value, in the table's order.
struct Row {
    std::vector<std::pair<std::string, db::Value>> fields;
    // Fields holding binary data, which the history does not keep (they are kept as nothing).
    std::vector<std::string> binary;
};
// The row of that ID in a student or teacher table, read whole; nothing when there is none.
std::optional<Row> readRow(db::Connection& connection, std::string_view table, std::int64_t id);
std::string encodeRow(const Row& row);
std::optional<Row> decodeRow(std::string_view json);

// What a change is, as it is written.
struct Change {
    std::string_view action{}; // admit, update, edit, delete, register, sign-up, reset, restore, import, undo, erase
    std::string_view table{}; // as the records name it: student, Teacher, users
    std::optional<std::int64_t> rowId{};
    std::string userName{}; // a users row's Username
    std::optional<std::string> field{};
    std::optional<std::string> oldValue{}; // JSON, as encodeValue or encodeRow wrote it
    std::optional<std::string> newValue{};
    std::optional<std::int64_t> undoes{};
};

// Whether the records file keeps a history: one made before there was one gets it from the
// setup, and until then its changes are made and not recorded.
bool keepsHistory(db::Connection& connection);
// Writes the change with the time given and the acting account, on the connection's transaction;
// nothing where the file keeps no history.
void recordChange(db::Connection& connection, const Change& change, std::string_view at);
// The same where the caller has just asked keepsHistory, which costs a look at the file's schema.
void writeChange(db::Connection& connection, const Change& change, std::string_view at);

// One change as the history holds it.
struct HistoryEntry {
    std::int64_t change = 0;
    std::string at;
    std::string account;
    std::string action;
    std::string table;
    std::optional<std::int64_t> rowId;
    std::string userName;
    std::optional<std::string> field;
    std::optional<std::string> oldValue;
    std::optional<std::string> newValue;
    std::optional<std::int64_t> undoes;
};

// Which changes to read; each given condition narrows them.
struct HistoryQuery {
    std::optional<std::int64_t> rowId{};
    std::optional<std::string> table{};
    std::optional<std::string> account{};
    // UTC, "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS": the changes at or after it.
    std::optional<std::string> since{};
    std::optional<std::int64_t> change{};
};
// Newest first. Empty where the file keeps no history.
std::vector<HistoryEntry> readHistory(db::Connection& connection, const HistoryQuery& query);

// A table name as the history keeps it (student, Teacher, users), whatever its letter case;
// nothing for another table.
std::optional<std::string_view> recordedTable(std::string_view table);

struct UndoOutcome {
    // The undo's own change; nothing when it was refused (and nothing was written).
    std::optional<std::int64_t> change;
    // Why it was refused, in words that name the later change where the history has one.
    std::string refusal;
};
// Puts back what the change did, in one transaction, itself a change in the history: a field its
// old value, a deleted row back in its table (and out of the bin), an added row to the bin. It is
// refused, writing nothing, when the field no longer holds the change's new value or the row is
// no longer as the change left it.
UndoOutcome undoChange(db::Connection& connection, std::int64_t change);

// The same, for the screens, each on a connection of its own to the program's records.
std::vector<HistoryEntry> rowHistory(std::string_view table, std::int64_t id);
UndoOutcome undo(std::int64_t change);
// The time (UTC) of the latest password reset of the account that its owner has not been told of
// yet, which counts as told from now on; nothing when there is none.
std::optional<std::string> takeResetNotice(const std::string& userName);

} // namespace store
