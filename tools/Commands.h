// The commands of kestran-admin. Each command has one registration function: it adds the command
// to the tool with its help, options and arguments, and returns what runs when the command line
// names it. A new command is one such function and one line in the table below.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace upkeep {
enum class Records;
}

namespace admin {

// The tool's exit codes, the same for every command.
inline constexpr int fine = 0;
inline constexpr int failed = 1;
inline constexpr int misused = 2;

struct Command {
    CLI::App* app; // the command as parsed
    std::function<int()> run; // called once the command line is parsed and checked
};

Command addSetup(CLI::App& tool);
Command addCheck(CLI::App& tool);
Command addBackup(CLI::App& tool);
Command addRestore(CLI::App& tool);
Command addBin(CLI::App& tool);
Command addExport(CLI::App& tool);
Command addImport(CLI::App& tool);
// The history of changes: list, undo, purge, erase (HistoryCommands.cpp).
Command addHistory(CLI::App& tool);
Command addUndo(CLI::App& tool);
Command addPurge(CLI::App& tool);
Command addErase(CLI::App& tool);
// Moving a records file to the server (ServerCommands.cpp).
Command addMigrate(CLI::App& tool);

inline constexpr Command (*commands[])(CLI::App&) = {
    &addSetup,  &addCheck,   &addBackup, &addRestore, &addBin,   &addExport,
    &addImport, &addHistory, &addUndo,   &addPurge,   &addErase, &addMigrate,
};

// A path given on the command line (UTF-8 on every system).
std::filesystem::path pathOf(const std::string& utf8);

// The records file a command works on: FILE where the command takes one and it was given,
// otherwise --records, otherwise the file the program opens. Where the settings keep the records
// on a server, an empty path (the commands' upkeep opens the server), and a std::runtime_error
// when a file was named all the same.
std::filesystem::path recordsFile(const std::string& file = {});

// The server the settings keep the records on, or nothing; a std::runtime_error when there is one
// and FILE or --records named a file as well.
std::optional<std::string> serverInUse(const std::string& file = {});

// The commands' work on the server (ServerCommands.cpp), each with its exit status.
int serverSetup(const std::string& server, bool create);
int serverCheck(const std::string& server, bool json);
int serverBackup(const std::string& server, const std::string& dest);
int serverRestore(const std::string& server, const std::string& from, bool yes, bool dryRun);

// For an argument that names a file: one that starts with "-" is refused (even after "--"),
// so that a mistyped option never becomes a file the tool makes or changes. A file whose name
// does start with "-" is named as ./-name.
const CLI::Validator& fileName();

// For a FILE.csv: fileName(), but "-" is taken, for standard output (export) or input (import).
const CLI::Validator& fileOrStandard();

// Every student or teacher as a printed list in a PDF file (PaperExport.cpp); the rows written.
std::int64_t exportPdf(const std::filesystem::path& file, upkeep::Records records, const std::filesystem::path& pdf);

// "kestran-admin: " and the message, on standard error; a message of several lines has it before
// each line.
void complain(const std::string& message);
void warn(const std::string& message);

// Whether someone is there to answer a question: standard input is a terminal.
bool atTerminal();

} // namespace admin
