// The commands that look after the records themselves: check, backup, restore, the deletion bin,
// and CSV export and import.
#include "Commands.h"

#include "db/Error.h"
#include "store/Copies.h"
#include "store/Ids.h"
#include "upkeep/Backup.h"
#include "upkeep/Bin.h"
#include "upkeep/Check.h"
#include "upkeep/Records.h"
#include "upkeep/Restore.h"
#include "upkeep/Server.h"
#include "upkeep/Transfer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace admin {

namespace {

namespace fs = std::filesystem;

// Any KIND that begins with "student" gives the students and every other one gives the teachers:
// "student" and "students" go to the first, "teacher" and "teachers" to the second. Callers pass
// only what CLI::IsMember has already let through, the singular from bin restore and the plural
// from export and import.
upkeep::Records recordsNamed(const std::string& kind)
{
    return kind.starts_with("student") ? upkeep::Records::Students : upkeep::Records::Teachers;
}

// A failure in words: on a server, what kind of trouble it is comes first (unreachable, the
// account refused), before the server's own message.
std::string told(const std::exception& error)
{
    // Only the lookup is guarded, because reading the settings to learn whether a server keeps the
    // records can itself throw.
    try {
        // Only a database failure while the records are on a server is put in the server's terms;
        // an argument refused by a command, say a std::runtime_error, keeps its own words.
        if (dynamic_cast<const db::Error*>(&error) && upkeep::recordsServer())
            return upkeep::serverTrouble(error);
    } catch (const std::exception&) {
        // Settings that cannot be read leave the failure as it was told.
    }
    // Reached for every failure that is not a database one, for records in a file, and when the
    // settings could not be read.
    return error.what();
}

// Runs a command's work: what it could not do is said on standard error, with the failure's status.
int attempt(const std::function<int()>& work)
{
    // The work returns its own status (fine, failed or misused); only an exception that escapes it
    // is turned into a complaint and the failed status, so no command's failure reaches the caller
    // as an exception.
    try {
        return work();
    } catch (const std::exception& error) {
        complain(told(error));
        return failed;
    }
}

// The singular is used for exactly one: 0 gives "0 rows", 1 gives "1 row", 2 gives "2 rows".
std::string rowsText(std::int64_t rows)
{
    return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

// A deleted row for a script: its ID a number where it is one, and the time in ISO 8601.
QJsonObject binRow(const upkeep::BinEntry& entry)
{
    // The ID starts as text and becomes JSON null when empty, or a number only when it reads back
    // unchanged: "42" becomes 42, while "007" stays the text "007" because std::to_string(7) is
    // "7".
    QJsonValue id(QString::fromStdString(entry.id));
    if (entry.id.empty())
        id = QJsonValue(QJsonValue::Null);
    else if (const std::optional<std::int64_t> whole = store::parseId(entry.id);
             whole && std::to_string(*whole) == entry.id)
        id = static_cast<qint64>(*whole);
    QString deleted = QString::fromStdString(entry.deletedAt);
    // Compiled once, on the first call, and kept for every later row.
    static const QRegularExpression stored(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d) (\\d\\d:\\d\\d:\\d\\d)$"));
    // A stored time such as "2026-03-14 09:30:00" becomes "2026-03-14T09:30:00Z", the form the
    // --json help promises; any other text passes through as it was stored.
    if (const QRegularExpressionMatch match = stored.match(deleted); match.hasMatch())
        deleted = match.captured(1) + 'T' + match.captured(2) + 'Z';
    return {{"kind", entry.kind == upkeep::Records::Students ? "student" : "teacher"},
            {"id", id},
            {"name", QString::fromStdString(entry.name)},
            {"deleted_at", deleted}};
}

} // namespace

// The options are bound into shared_ptr storage so that CLI11 writes the parsed values where the
// returned callback, which holds copies of those pointers, reads them when the command runs after
// parsing.
Command addCheck(CLI::App& tool)
{
    auto file = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    CLI::App* command = tool.add_subcommand(
        "check",
        "Check the records file, or the server the settings keep the records on; exit 1 when anything is "
        "wrong");
    command->add_option("FILE", *file, "The records file (default: --records, or the program's own)")
        ->check(fileName());
    command->add_flag(
        "--json", *json,
        "Write the outcome as one JSON object: \"records_file\" (text), \"sound\" (true or false), "
        "\"problems\" (a list of texts, empty when sound), \"rows\" (each table's name and its number "
        "of rows), \"last_backup\" (text, or null when there is none); on a server \"records_server\" (its "
        "connection string) in place of \"records_file\", and \"notes\" (a list of texts: what was "
        "not checked, and why)");
    return {command, [file, json] {
                return attempt([&] {
                    // The FILE argument goes to serverInUse as well, and when a server is in use
                    // its own check gives the exit status and the file path below is never taken.
                    if (const std::optional<std::string> server = serverInUse(*file))
                        return serverCheck(*server, *json);
                    // An empty FILE resolves to --records or the program's own records file, and
                    // that resolved path is the one reported.
                    const fs::path target = recordsFile(*file);
                    const upkeep::CheckReport report = upkeep::checkRecords(target);
                    if (*json) {
                        QJsonObject rows;
                        // QJsonObject keeps its keys sorted, so the tables come out in name order
                        // whatever order the report holds them in.
                        for (const auto& [table, count] : report.rows)
                            rows.insert(QString::fromStdString(table), static_cast<qint64>(count));
                        QJsonArray problems;
                        for (const std::string& problem : report.problems)
                            problems.append(QString::fromStdString(problem));
                        const QJsonObject outcome{
                            {"records_file", QString::fromStdString(target.string())},
                            {"sound", report.problems.empty()},
                            {"problems", problems},
                            {"rows", rows},
                            {"last_backup",
                             report.lastBackup ? QJsonValue(QString::fromStdString(report.lastBackup->string()))
                                               : QJsonValue(QJsonValue::Null)},
                        };
                        // The outcome is printed in full before the status is chosen, so a script
                        // reads the problems even when the exit status is 1.
                        std::cout << QJsonDocument(outcome).toJson().toStdString();
                        // Exit 1 (failed) whenever at least one problem was found, in JSON and
                        // text output alike.
                        return report.problems.empty() ? fine : failed;
                    }
                    std::cout << "records file: " << target.string() << '\n';
                    // Each table's count goes through rowsText, so a table with one row reads "1
                    // row".
                    for (const auto& [table, rows] : report.rows)
                        std::cout << "  " << table << ": " << rowsText(rows) << '\n';
                    std::cout << "last backup: " << (report.lastBackup ? report.lastBackup->string() : "none") << '\n';
                    for (const std::string& problem : report.problems)
                        std::cout << "PROBLEM: " << problem << '\n';
                    std::cout << (report.problems.empty() ? "sound" : "NOT SOUND") << '\n';
                    return report.problems.empty() ? fine : failed;
                });
            }};
}

// Both names are optional, so with a single argument CLI11 fills FILE first and leaves DEST empty;
// the server branch below depends on this.
Command addBackup(CLI::App& tool)
{
    auto file = std::make_shared<std::string>();
    auto dest = std::make_shared<std::string>();
    CLI::App* command = tool.add_subcommand(
        "backup",
        "Copy the records file, checked, to DEST; on a server, its records as pg_dump's archive (pg_dump -Fc) "
        "to DEST, or to today's backup (kestran-YYYY-MM-DD.dump) in the settings' backups folder, rotated "
        "as the file's backups are");
    command->add_option("FILE", *file, "The records file (default: --records, or the program's own)")
        ->check(fileName());
    command
        ->add_option("DEST", *dest,
                     "Where the copy goes (default: today's backup beside the file); never the records file or "
                     "another database, which a backup never replaces; on a server, the only argument, a new file")
        ->check(fileName());
    return {command, [file, dest] {
                return attempt([&] {
                    // Unlike check, this lookup gets no FILE, because on a server the one name
                    // given is the destination rather than a records file.
                    if (const std::optional<std::string> server = serverInUse()) {
                        // No records file on a server: the one name given is where the copy goes.
                        if (!file->empty() && !dest->empty())
                            throw std::runtime_error("the settings keep the records on the server " + *server +
                                                     ": name only where the backup goes (kestran-admin backup DEST)");
                        // Whichever of the two slots holds the single name is taken; with neither,
                        // serverBackup receives an empty name.
                        return serverBackup(*server, file->empty() ? *dest : *file);
                    }
                    const fs::path target = recordsFile(*file);
                    // With no DEST the copy goes in upkeep::backupFolder of the records file;
                    // otherwise DEST is read through pathOf.
                    fs::path copy = dest->empty() ? upkeep::backupFolder(target) : pathOf(*dest);
                    // A DEST that is an existing folder gets today's backup name inside it, just
                    // as the default folder does; a DEST that is not a folder is used as the file
                    // name itself.
                    if (dest->empty() || fs::is_directory(copy))
                        copy /= upkeep::backupName(upkeep::today());
                    // The program's own records file is never a copy's destination, even where it
                    // is too damaged to look like a database.
                    std::error_code error;
                    // The error_code form returns false, rather than throwing, when either path
                    // does not exist yet, so a new copy passes. It compares with the program's own
                    // records file, not with the FILE given, so that file is refused even when
                    // another one is being backed up.
                    if (fs::equivalent(copy, recordsFile(), error)) {
                        complain(copy.string() + " is the records file " + recordsFile().string() +
                                 ", which a backup never replaces. Nothing was copied: name a new file");
                        return failed;
                    }
                    // A bare file name is one in the folder the tool runs in, which is there.
                    if (copy.has_parent_path() && !fs::is_directory(copy.parent_path())) {
                        fs::create_directories(copy.parent_path());
                        store::likeRecordsFolder(target, copy.parent_path());
                    }
                    try {
                        upkeep::backUp(target, copy);
                    } catch (const store::WouldReplace& refused) {
                        // Rethrown when the administrator named the destination, or when the copy
                        // would be the records file itself; only a default backup of today that
                        // already exists gets the friendlier message.
                        if (!dest->empty() || fs::equivalent(copy, target, error))
                            throw;
                        // The suggested name puts "-2" before the ending: a backup named NAME.dump
                        // would be suggested as NAME-2.dump in the same folder.
                        const fs::path another =
                            copy.parent_path() / (copy.stem().string() + "-2" + copy.extension().string());
                        complain("today's backup " + copy.string() +
                                 " is there already and is kept. To make another copy now, name it, for example: "
                                 "kestran-admin backup " +
                                 target.string() + " " + another.string());
                        // The backup already there is left untouched and the command fails, so
                        // nothing is overwritten.
                        return failed;
                    }
                    std::cout << "backup made and checked: " << copy.string() << '\n';
                    return fine;
                });
            }};
}

namespace {

// Each count agrees with its number: 1 student, 0 teachers and 3 users give "1 student, 0
// teachers, 3 users".
std::string countsText(const upkeep::RecordCounts& counts)
{
    const auto count = [](std::int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(counts.students, "student", "students") + ", " + count(counts.teachers, "teacher", "teachers") + ", " +
        count(counts.users, "user", "users");
}

// What the restore would do, in a line for each table.
void tellPlan(const fs::path& target, const std::string& backup, const upkeep::RestorePlan& plan)
{
    // When there is no records file yet, there is nothing to compare, so only the backup's counts
    // are told.
    if (!plan.hasFile) {
        std::cout << "would make the records file " << target.string() << " (there is none) from the backup " << backup
                  << " (" << countsText(plan.backup) << ")\n";
        return;
    }
    std::cout << "would replace the records file " << target.string() << " with the backup " << backup << '\n';
    // plan.now is present only when the current file could be read, and the table then shows each
    // count before and after; otherwise plan.unreadable gives the reason.
    if (plan.now) {
        const auto line = [](const char* what, std::int64_t now, std::int64_t then) {
            std::cout << "  " << what << ": " << now << " now, " << then << " after\n";
        };
        line("students", plan.now->students, plan.backup.students);
        line("teachers", plan.now->teachers, plan.backup.teachers);
        line("users", plan.now->users, plan.backup.users);
    } else {
        std::cout << "  the records file cannot be read (" << plan.unreadable << "); the backup holds "
                  << countsText(plan.backup) << '\n';
    }
    // DATE-TIME is printed literally, as a pattern for the name the kept file will get.
    std::cout << "the records file as it is would be kept beside it as " << target.filename().string()
              << ".before-restore-DATE-TIME\n";
}

// The administrator's yes to the question, read from the terminal.
bool confirmed(const fs::path& target, const std::string& backup, const upkeep::RestorePlan& plan)
{
    std::string question = "replace the records file " + target.string();
    if (plan.now)
        question += " (" + countsText(*plan.now) + ")";
    question += " with the backup " + backup + " (" + countsText(plan.backup) +
        ")? The file is kept beside it as it is now. [y/N] ";
    // The question goes to standard error, so standard output carries only the command's own
    // output.
    std::cerr << "kestran-admin: " << question << std::flush;
    std::string answer;
    // At end of input no line is read: a newline ends the prompt's line, and the empty answer
    // counts as no.
    if (!std::getline(std::cin, answer))
        std::cerr << '\n';
    // Only these five spellings count as yes; "yEs", "y " or an empty line all count as no.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

} // namespace

Command addRestore(CLI::App& tool)
{
    // Kept in one shared_ptr so that CLI11's bindings and the callback share the same storage.
    struct Arguments {
        std::string from;
        bool yes = false;
        bool dryRun = false;
    };
    auto args = std::make_shared<Arguments>();
    CLI::App* command = tool.add_subcommand(
        "restore",
        "Put a backup in the records file's place, keeping the file as it was beside it; on a server, put a "
        "backup's records there with pg_restore in one transaction, the records as they were dumped first into the "
        "backups folder. At a terminal it asks first; elsewhere it needs --yes");
    command->add_option("BACKUP", args->from, "The backup to put back")->required()->check(fileName());
    command->add_flag("-y,--yes", args->yes,
                      "Do not ask: the answer is yes (needed where no terminal is there to ask)");
    command->add_flag("-n,--dry-run", args->dryRun,
                      "Say what the restore would change (which file, the students, teachers and users in it now and "
                      "in the backup) and change nothing");
    return {command, [args] {
                return attempt([&] {
                    // On a server, --yes and --dry-run are both passed on unchanged and the file
                    // path below is never used.
                    if (const std::optional<std::string> server = serverInUse())
                        return serverRestore(*server, args->from, args->yes, args->dryRun);
                    const fs::path target = recordsFile();
                    const std::string& from = args->from;
                    // The plan is read only when it is needed: with --yes and no --dry-run the
                    // restore goes ahead without reading or asking anything.
                    if (args->dryRun || !args->yes) {
                        const upkeep::RestorePlan plan = upkeep::planRestore(target, pathOf(from));
                        // --dry-run takes precedence over --yes: with both it only tells the plan
                        // and changes nothing.
                        if (args->dryRun) {
                            tellPlan(target, from, plan);
                            std::cout << "nothing was changed (--dry-run)\n";
                            return fine;
                        }
                        // Without a terminal and without --yes the answer cannot be asked, so the
                        // status is misused rather than failed.
                        if (!atTerminal()) {
                            complain("restore replaces the records file " + target.string() + " with " + from +
                                     ", and there is no terminal to ask whether to: nothing was changed. Run it "
                                     "again with --yes to restore, or with --dry-run to see what would change");
                            return misused;
                        }
                        if (!confirmed(target, from, plan)) {
                            complain("nothing was restored");
                            return failed;
                        }
                    }
                    // The notes are printed first, then the restore line, then where the old file
                    // was kept when keptAside is not empty.
                    const upkeep::RestoreReport report = upkeep::restoreBackup(target, pathOf(from));
                    for (const std::string& note : report.notes)
                        std::cout << note << '\n';
                    std::cout << "restored " << target.string() << " from " << from << '\n';
                    if (!report.keptAside.empty())
                        std::cout << "the file as it was is kept as " << report.keptAside.string() << '\n';
                    return fine;
                });
            }};
}

Command addBin(CLI::App& tool)
{
    struct Arguments {
        std::string kind;
        std::string id;
    };
    auto args = std::make_shared<Arguments>();
    CLI::App* command = tool.add_subcommand("bin", "The deleted students and teachers");
    // Exactly one of list and restore must be given, so the callback handles list when list was
    // parsed and restore otherwise.
    command->require_subcommand(1);
    auto json = std::make_shared<bool>(false);
    CLI::App* list = command->add_subcommand("list", "List the deleted rows, oldest first");
    list->add_flag("--json", *json,
                   "Write the rows as a JSON list of objects, oldest first: \"kind\" (\"student\" or \"teacher\"), "
                   "\"id\" (a whole number; text for an ID a file of another layout gave; null for none), \"name\" "
                   "(text), \"deleted_at\" (UTC, as 2026-03-14T09:30:00Z)");
    CLI::App* restore = command->add_subcommand("restore", "Put a deleted row back with its own ID");
    restore->add_option("KIND", args->kind, "student or teacher")
        ->required()
        ->check(CLI::IsMember({"student", "teacher"}));
    restore->add_option("ID", args->id, "The ID it had")->required();
    return {command, [args, list, json] {
                // The list subcommand's pointer is captured only to learn which of the two
                // subcommands ran.
                if (list->parsed()) {
                    return attempt([&] {
                        const auto entries = upkeep::binEntries(recordsFile());
                        // JSON keeps binEntries' order, which the help describes as oldest first.
                        if (*json) {
                            QJsonArray rows;
                            for (const upkeep::BinEntry& entry : entries)
                                rows.append(binRow(entry));
                            std::cout << QJsonDocument(rows).toJson().toStdString();
                            return fine;
                        }
                        // Text output shows deletedAt as stored, unlike the ISO form of the JSON,
                        // and "(no ID)" where an entry has none.
                        for (const upkeep::BinEntry& entry : entries)
                            std::cout << (entry.kind == upkeep::Records::Students ? "student" : "teacher") << ' '
                                      << (entry.id.empty() ? "(no ID)" : entry.id) << "  deleted " << entry.deletedAt
                                      << " UTC  " << entry.name << '\n';
                        std::cout << rowsText(static_cast<std::int64_t>(entries.size())) << " in the bin\n";
                        return fine;
                    });
                }
                // The ID is parsed before attempt, so text that is not an ID gives the misused
                // status instead of failed.
                const auto id = store::parseId(args->id);
                if (!id) {
                    complain("\"" + args->id + "\" is not an ID");
                    return misused;
                }
                return attempt([&] {
                    const std::string& what = args->kind;
                    // KIND here is the singular that IsMember allowed, and recordsNamed maps
                    // "student" and "teacher" to their tables.
                    switch (upkeep::restoreFromBin(recordsFile(), recordsNamed(what), *id)) {
                    case upkeep::BinRestore::Restored:
                        std::cout << what << ' ' << *id << " is back\n";
                        return fine;
                    case upkeep::BinRestore::NotInBin:
                        complain("no deleted " + what + " with ID " + std::to_string(*id) + " in the bin");
                        return failed;
                    case upkeep::BinRestore::IdTaken:
                        complain("a " + what + " with ID " + std::to_string(*id) +
                                 " is in the records already: nothing was put back");
                        return failed;
                    }
                    // Reached only when restoreFromBin returns a value outside the three cases
                    // above.
                    return failed;
                });
            }};
}

namespace {

// The fields that export and import share; addImport extends it with its own options.
struct CsvArguments {
    std::string kind;
    std::string csv;
};

CLI::App* addCsvCommand(CLI::App& tool, const char* name, const char* description, CsvArguments& args,
                        const char* file = "FILE.csv", const char* fileHelp = "The CSV file")
{
    // Only the name tells input from output, and it chooses the word in the help text: "; - for
    // standard input" for import, "; - for standard output" otherwise.
    const bool input = std::string_view(name) == "import";
    CLI::App* command = tool.add_subcommand(name, description);
    // KIND takes the plural here, unlike bin restore's singular.
    command->add_option("KIND", args.kind, "students or teachers")
        ->required()
        ->check(CLI::IsMember({"students", "teachers"}));
    command->add_option(file, args.csv, std::string(fileHelp) + "; - for standard " + (input ? "input" : "output"))
        ->required()
        ->check(fileOrStandard());
    return command;
}

} // namespace

Command addExport(CLI::App& tool)
{
    auto args = std::make_shared<CsvArguments>();
    CLI::App* command = addCsvCommand(
        tool, "export",
        "Write every student or teacher to a CSV file, a spreadsheet or as a printed list to a PDF file (by the "
        "file's ending; never over a database)",
        *args, "FILE",
        "The file: a spreadsheet (every field but the ID a text cell) when its name ends in .xlsx, a printed list "
        "when it ends in .pdf, CSV otherwise");
    return {command, [args] {
                return attempt([&] {
                    const fs::path file = pathOf(args->csv);
                    // The ending is lowercased so that "List.PDF" and "staff.XLSX" are matched; a
                    // name with no ending, "-" among them, is written as CSV.
                    std::string ending = file.extension().string();
                    std::transform(ending.begin(), ending.end(), ending.begin(),
                                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                    // Each writer returns how many rows it wrote, and that number is reported
                    // below.
                    const auto rows = ending == ".pdf" ? exportPdf(recordsFile(), recordsNamed(args->kind), file)
                        : ending == ".xlsx" ? upkeep::exportXlsx(recordsFile(), recordsNamed(args->kind), file)
                                            : upkeep::exportCsv(recordsFile(), recordsNamed(args->kind), file);
                    // Standard output holds the rows alone.
                    if (args->csv != upkeep::standardStream)
                        std::cout << rowsText(rows) << " written to " << args->csv << '\n';
                    // Any writer's failure escapes as an exception, which attempt turns into a
                    // complaint.
                    return fine;
                });
            }};
}

Command addImport(CLI::App& tool)
{
    // Adds the delimiter as it was typed and the import options to the shared KIND and file.
    struct ImportArguments : CsvArguments {
        std::string delimiter = ",";
        upkeep::ImportOptions options;
    };
    auto args = std::make_shared<ImportArguments>();
    CLI::App* command = addCsvCommand(tool, "import", "Add the rows of a CSV file, all or none", *args);
    command->add_flag("--dry-run", args->options.dryRun,
                      "Read and check the file and show what would be added, adding nothing");
    command
        ->add_option("--delimiter", args->delimiter,
                     "What separates the fields: ',' (the default), ';' or tab (a spreadsheet's choice where the "
                     "comma is the decimal point)")
        ->check(CLI::IsMember({",", ";", "tab", "\\t", "\t"}));
    command->add_flag("--allow-duplicates", args->options.allowDuplicates,
                      "Add rows that look like someone on the records already (same name and father's name, or "
                      "same mobile number) or like an earlier row of the file, rather than refuse the file");
    return {command, [args] {
                return attempt([&] {
                    // "," and ";" map to themselves and every other value IsMember let through,
                    // "tab", "\t" or a real tab, maps to a tab.
                    args->options.delimiter = args->delimiter == "," ? ',' : args->delimiter == ";" ? ';' : '\t';
                    upkeep::ImportReport report;
                    try {
                        report = upkeep::importRecords(recordsFile(), recordsNamed(args->kind), pathOf(args->csv),
                                                       args->options);
                    } catch (const upkeep::OtherSeparator& separated) {
                        complain(std::string(separated.what()) + "; use --delimiter " +
                                 (separated.found == ';'        ? "';'"
                                      : separated.found == '\t' ? "tab"
                                                                : "','") +
                                 ". Nothing was added");
                        return failed;
                    }
                    // With all being 10 and named being 3 this gives "... and 7 more rows".
                    const auto more = [](std::int64_t all, std::size_t named, const char* what) {
                        return "... and " + std::to_string(all - static_cast<std::int64_t>(named)) + " more " + what;
                    };
                    for (const std::string& warning : report.warnings)
                        warn(warning);
                    // The summary line appears only when the report counted more warnings than it
                    // lists.
                    if (report.warningCount > static_cast<std::int64_t>(report.warnings.size()))
                        warn(more(report.warningCount, report.warnings.size(), "values to look at"));
                    for (const std::string& duplicate : report.duplicates)
                        complain(duplicate);
                    if (report.duplicateCount > static_cast<std::int64_t>(report.duplicates.size()))
                        complain(more(report.duplicateCount, report.duplicates.size(), "likely duplicates"));
                    // The plural KIND loses its last letter for the sentence: "students" becomes
                    // "student".
                    const std::string kind = args->kind.substr(0, args->kind.size() - 1);
                    // Any duplicate stops the whole file, dry run or not, unless
                    // --allow-duplicates was given.
                    if (report.duplicateCount > 0)
                        complain(rowsText(report.duplicateCount) + (report.duplicateCount == 1 ? " looks" : " look") +
                                 " like a " + kind + " on the records already or an earlier row of the file. " +
                                 (args->options.dryRun ? "The import would add nothing" : "Nothing was added") +
                                 ": take them out of the file, or, if they are other people, run again with "
                                 "--allow-duplicates");
                    if (args->options.dryRun) {
                        // When duplicates were found, the count is of rows read, since none of
                        // them would be added.
                        std::cout << rowsText(report.rows) << (report.duplicateCount > 0 ? " read" : " would be added")
                                  << " from " << args->csv << " (a dry run: nothing was added)\n";
                        for (const std::string& row : report.preview)
                            std::cout << "  " << row << '\n';
                        if (report.rows > static_cast<std::int64_t>(report.preview.size()))
                            std::cout << "  " << more(report.rows, report.preview.size(), "rows") << '\n';
                    } else if (report.added) {
                        std::cout << rowsText(report.rows) << " added from "
                                  << (args->csv == upkeep::standardStream ? "standard input" : args->csv) << '\n';
                    }
                    // Duplicates give exit status 1 even in a dry run, so a script can tell that
                    // the file would be refused.
                    return report.duplicateCount > 0 ? failed : fine;
                });
            }};
}

} // namespace admin
