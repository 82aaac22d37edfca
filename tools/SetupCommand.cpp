// kestran-admin setup [--create] [--group NAME] [FILE]: makes the records file ready for the
// program. It checks the folder and the file, and adds the tables the file lacks (the deletion
// bins of an older file too, without touching a row); it makes the
// folder and the file only with --create, so that a drive or share that is not mounted is never
// given a new, empty file of its own.
#include "Commands.h"

#include "db/DataSource.h"
#include "db/Settings.h"
#include "store/ConnectionStrings.h"
#include "upkeep/Server.h"
#include "upkeep/Setup.h"

#include <iostream>
#include <memory>
#include <optional>

namespace admin {

namespace {

// The file the program opens, for the help; refused settings still leave the help readable.
std::string programsFile()
{
    try {
        return db::sqliteFileName(store::recordsFilePath());
    } catch (const db::SettingsError&) {
        return "none, while the settings file is refused";
    }
}

struct SetupArguments {
    bool create = false;
    std::string group;
    std::string file;
};

int setup(const SetupArguments& args)
{
    try {
        if (const std::optional<std::string> server = serverInUse(args.file))
            return serverSetup(*server, args.create);
    } catch (const std::exception& error) {
        complain(error.what());
        return failed;
    }
    const std::filesystem::path file = recordsFile(args.file);
    const std::string shown = db::sqliteFileName(file);
    upkeep::SetupRequest request;
    request.create = args.create;
    request.group = args.group;
    try {
        const upkeep::SetupReport report = upkeep::setUpRecordsFile(file, request);
        for (const std::string& warning : report.warnings)
            warn(warning);
        std::cout << (report.created    ? "made a new records file: "
                          : report.busy ? "records file in use by another copy of the program, its tables not checked: "
                                        : "records file ready: ")
                  << shown << '\n';
        return fine;
    } catch (const upkeep::SetupError& error) {
        if (error.kind() != upkeep::SetupError::Kind::Missing) {
            complain(error.what());
            return failed;
        }
        complain(
            std::string(error.what()) +
            ".\nIf the office has no records file yet, make a new, empty one with:\n  kestran-admin setup --create" +
            (args.file.empty() ? "" : " " + args.file) +
            "\nIf it is on a drive or share, mount that first: a new file would hide the office's.");
        return failed;
    }
}

} // namespace

Command addSetup(CLI::App& tool)
{
    auto args = std::make_shared<SetupArguments>();
    CLI::App* command = tool.add_subcommand(
        "setup",
        "Check the records file and its folder and add the tables it lacks; with --create, make them first. "
        "On a server, check that its tables are there; with --create, make the tables, indexes, bins and "
        "history it lacks.");
    command->add_flag("--create", args->create,
                      "Make the folder and the file when they are missing (never on a drive that is not mounted)");
    command
        ->add_option("--group", args->group,
                     "Give a folder or file that is made to this group (the office's, for example " +
                         std::string(upkeep::officeGroup) + ")")
        ->type_name("NAME");
    command
        ->add_option("FILE", args->file, "The records file; without it, the one the program opens: " + programsFile())
        ->check(fileName())
        ->type_name("");
    return {command, [args] { return setup(*args); }};
}

} // namespace admin
