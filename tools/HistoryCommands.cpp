// The commands over the history of changes: who changed what and when, a change undone, and what
// the office keeps of it: old history and bin rows purged, a person erased for good.
#include "Commands.h"

#include "db/Connection.h"
#include "store/History.h"
#include "store/Ids.h"
#include "upkeep/Records.h"
#include "upkeep/Retention.h"

#include <iostream>
#include <memory>
#include <regex>

namespace admin {

namespace {

namespace fs = std::filesystem;

// Any std::exception from the work, including recordsFile's refusal when the settings name a
// server, becomes a message on standard error and the exit code failed. A command therefore ends
// with a status instead of an exception.
int attempt(const std::function<int()>& work)
{
    try {
        return work();
    } catch (const std::exception& error) {
        complain(error.what());
        return failed;
    }
}

// A day as the history and the bins keep their times (UTC): YYYY-MM-DD, or with the time.
const CLI::Validator& dayOrTime()
{
    // Built once and shared by --since and --before. It checks the shape alone, so a month written
    // 13 passes; the regex accepts the day alone or the day with " HH:MM:SS".
    static const CLI::Validator validator(
        [](const std::string& text) -> std::string {
            static const std::regex form(R"(\d{4}-\d{2}-\d{2}( \d{2}:\d{2}:\d{2})?)");
            if (!std::regex_match(text, form))
                return "a date is written YYYY-MM-DD (UTC), for example 2026-03-13";
            // An empty string is CLI11's sign that the value is accepted.
            return {};
        },
        "DATE");
    return validator;
}

void jsonString(std::string& out, const std::string& text)
{
    // The history keeps its values as JSON already; this is for the few plain texts around them.
    out += store::encodeValue(text);
}

// out.size() > 1 means an entry has already been written after "[", so every entry but the first
// starts with a comma. An empty history gives "[]".
std::string asJson(const std::vector<store::HistoryEntry>& entries)
{
    std::string out = "[";
    for (const store::HistoryEntry& entry : entries) {
        out += out.size() > 1 ? ",\n  {" : "\n  {";
        out += "\"change\": " + std::to_string(entry.change) + ", \"when\": ";
        // ISO 8601, as JSON readers take a time.
        std::string when = entry.at;
        // Only the 19-character form "YYYY-MM-DD HH:MM:SS" is rewritten, to
        // "YYYY-MM-DDTHH:MM:SSZ"; any other length is passed through as it stands.
        if (when.size() == 19)
            when = when.substr(0, 10) + "T" + when.substr(11) + "Z";
        jsonString(out, when);
        out += ", \"user\": ";
        jsonString(out, entry.account);
        out += ", \"action\": ";
        jsonString(out, entry.action);
        out += ", \"table\": ";
        jsonString(out, entry.table);
        out += ", \"id\": ";
        // The id is the row's number where there is one, otherwise the user name as a JSON string,
        // for an account, otherwise null.
        if (entry.rowId)
            out += std::to_string(*entry.rowId);
        else if (!entry.userName.empty())
            jsonString(out, entry.userName);
        else
            out += "null";
        out += ", \"field\": ";
        if (entry.field)
            jsonString(out, *entry.field);
        else
            out += "null";
        // The old and new values are JSON text already and go in as they are; a missing one is
        // written null.
        out += ", \"old\": " + entry.oldValue.value_or("null");
        out += ", \"new\": " + entry.newValue.value_or("null") + "}";
    }
    return out + (entries.empty() ? "]\n" : "\n]\n");
}

// One line per change: number, time, account, action, table, then the row's ID or user name, the
// change it undoes, and what changed.
std::string asText(const store::HistoryEntry& entry)
{
    std::string line = std::to_string(entry.change) + "  " + entry.at + " UTC  " + entry.account + "  " + entry.action +
        "  " + entry.table;
    if (entry.rowId)
        line += " " + std::to_string(*entry.rowId);
    if (!entry.userName.empty())
        line += " " + entry.userName;
    if (entry.undoes)
        line += "  (undoes " + std::to_string(*entry.undoes) + ")";
    if (entry.field) {
        line += "  " + *entry.field;
        // A field change with neither value recorded shows just the field's name.
        if (entry.oldValue || entry.newValue)
            line += ": " + entry.oldValue.value_or("null") + " -> " + entry.newValue.value_or("null");
    } else if (entry.oldValue && !entry.newValue) {
        line += "  row taken out: " + *entry.oldValue;
    } else if (entry.newValue) {
        line += "  row: " + *entry.newValue;
    }
    return line;
}

} // namespace

Command addHistory(CLI::App& tool)
{
    struct Arguments {
        std::string file;
        std::string id;
        std::string table;
        std::string user;
        std::string since;
        bool json = false;
    };
    // The options write into a shared Arguments, so the lambda returned, which runs only after
    // parsing, sees the values and keeps them alive after this function returns.
    auto args = std::make_shared<Arguments>();
    CLI::App* command = tool.add_subcommand("history", "List the changes made to the records, newest first");
    command->add_option("--id", args->id, "Only the changes to the student or teacher with this ID")->type_name("N");
    command->add_option("--table", args->table, "Only the changes to this table")
        ->check(CLI::IsMember({"student", "Teacher", "users"}, CLI::ignore_case));
    command->add_option("--user", args->user, "Only the changes this account made")->type_name("NAME");
    command->add_option("--since", args->since, "Only the changes on or after this day (UTC)")->check(dayOrTime());
    command->add_flag("--json", args->json,
                      "A JSON array of objects with the keys change, when, user, action, table, id, field, old, "
                      "new (field null for a whole row)");
    command->add_option("FILE", args->file, "The records file (default: --records, or the program's own)")
        ->check(fileName());
    return {command, [args] {
                store::HistoryQuery query;
                if (!args->id.empty()) {
                    // A bad --id fails with misused before any records are opened.
                    const auto id = store::parseId(args->id);
                    if (!id) {
                        complain("\"" + args->id + "\" is not an ID");
                        return misused;
                    }
                    query.rowId = *id;
                }
                if (!args->table.empty())
                    query.table = std::string(*store::recordedTable(args->table));
                if (!args->user.empty())
                    query.account = args->user;
                if (!args->since.empty())
                    query.since = args->since;
                return attempt([&] {
                    db::Connection connection;
                    upkeep::openExisting(connection, recordsFile(args->file));
                    // A file without a history gets a warning, but the listing still runs.
                    if (!store::keepsHistory(connection))
                        warn("this records file keeps no history yet: kestran-admin setup adds it");
                    const std::vector<store::HistoryEntry> entries = store::readHistory(connection, query);
                    if (args->json) {
                        std::cout << asJson(entries);
                    } else {
                        for (const store::HistoryEntry& entry : entries)
                            std::cout << asText(entry) << '\n';
                        // The closing count is printed in text mode only, so the JSON output stays
                        // a single array.
                        std::cout << entries.size() << (entries.size() == 1 ? " change\n" : " changes\n");
                    }
                    return fine;
                });
            }};
}

Command addUndo(CLI::App& tool)
{
    auto change = std::make_shared<std::string>();
    auto file = std::make_shared<std::string>();
    CLI::App* command = tool.add_subcommand(
        "undo", "Put back what a change did; refused, writing nothing, where the records were changed since");
    command->add_option("CHANGE", *change, "The change's number, as history lists it")->required();
    command->add_option("FILE", *file, "The records file (default: --records, or the program's own)")
        ->check(fileName());
    // The change number is checked before the records are opened, so a bad number never touches
    // them.
    return {command, [change, file] {
                const auto number = store::parseId(*change);
                if (!number) {
                    complain("\"" + *change + "\" is not a change's number");
                    return misused;
                }
                return attempt([&] {
                    db::Connection connection;
                    upkeep::openExisting(connection, recordsFile(*file));
                    const store::UndoOutcome outcome = store::undoChange(connection, *number);
                    // An empty change in the outcome means the undo was refused; its reason is
                    // reported and the status is failed.
                    if (!outcome.change) {
                        complain("change " + std::to_string(*number) + " was not undone: " + outcome.refusal);
                        return failed;
                    }
                    std::cout << "change " << *number << " undone";
                    // Only a positive number is shown, as the change that records the undo.
                    if (*outcome.change > 0)
                        std::cout << " (change " << *outcome.change << ")";
                    std::cout << '\n';
                    return fine;
                });
            }};
}

Command addPurge(CLI::App& tool)
{
    auto before = std::make_shared<std::string>();
    CLI::App* command =
        tool.add_subcommand("purge", "Remove the history and the deleted rows in the bins from before a day, for good");
    command->add_option("--before", *before, "The day (UTC): what is older goes")->required()->check(dayOrTime());
    return {command, [before] {
                return attempt([&] {
                    // --before may carry a time, but only its first ten characters, the day, go to
                    // the purge and the report. The command has no FILE, so it works on the
                    // default records.
                    const upkeep::PurgeReport report = upkeep::purgeBefore(recordsFile(), before->substr(0, 10));
                    std::cout << report.changes << (report.changes == 1 ? " change" : " changes") << " and "
                              << report.binRows << (report.binRows == 1 ? " deleted row" : " deleted rows")
                              << " from before " << before->substr(0, 10) << " removed\n";
                    return fine;
                });
            }};
}

Command addErase(CLI::App& tool)
{
    struct Arguments {
        std::string kind;
        std::string id;
    };
    auto args = std::make_shared<Arguments>();
    CLI::App* command =
        tool.add_subcommand("erase", "Remove a student or teacher for good: the row, its deleted rows and its history");
    command->add_option("KIND", args->kind, "student or teacher")
        ->required()
        ->check(CLI::IsMember({"student", "teacher"}));
    command->add_option("ID", args->id, "The person's ID")->required();
    return {command, [args] {
                const auto id = store::parseId(args->id);
                if (!id) {
                    complain("\"" + args->id + "\" is not an ID");
                    return misused;
                }
                return attempt([&] {
                    const upkeep::Records kind =
                        args->kind == "student" ? upkeep::Records::Students : upkeep::Records::Teachers;
                    const upkeep::EraseReport report = upkeep::erasePerson(recordsFile(), kind, *id);
                    const std::string who = args->kind + " " + std::to_string(*id);
                    // The person counts as erased when any row, bin row or change was removed.
                    // Otherwise a complaint is written and the status is failed.
                    const bool erased = report.rows + report.binRows + report.changes > 0;
                    if (erased)
                        std::cout << who << " erased: " << report.rows << " row, " << report.binRows
                                  << " deleted rows, " << report.changes << " changes; the history records that an "
                                  << "erasure happened, and nothing of the person\n";
                    else
                        complain("no " + who + " in the records, the bin or the history: nothing was erased");
                    // The backups still holding the person are reported whether or not anything
                    // was erased.
                    if (report.backupsHolding.empty()) {
                        std::cout << "no backup holds the " << who << '\n';
                    } else {
                        std::cout << "these backups still hold the " << who
                                  << "; they go with the rotation, or remove them by hand:\n";
                        for (const fs::path& backup : report.backupsHolding)
                            std::cout << "  " << backup.string() << '\n';
                    }
                    return erased ? fine : failed;
                });
            }};
}

} // namespace admin
