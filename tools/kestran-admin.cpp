// kestran-admin: the office administrator's companion to the records program. It makes and
// checks the records file, backs it up and puts a backup back, puts deleted students and teachers
// back from the bin, and carries the records out to and in from a spreadsheet (CSV).
// Exit status: 0 done, 1 failed (the reason on standard error), 2 misused (with the usage).
#include "store/Admin.h"
#include "store/Backup.h"
#include "store/ConnectionStrings.h"
#include "store/Ids.h"
#include "store/Setup.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// A file name never starts with "-": such an argument is a mistyped option, not a file to make,
// overwrite or read.
const CLI::Validator notAnOption(
    [](const std::string& value) {
        return value.starts_with('-')
            ? std::string("\"" + value + "\" looks like an option, not a file name (write ./" + value +
                          " for a file of that name)")
            : std::string();
    },
    "FILE");

store::Records recordsNamed(const std::string& kind)
{
    return kind.starts_with("student") ? store::Records::Students : store::Records::Teachers;
}

int fail(const std::string& why)
{
    std::cerr << "kestran-admin: " << why << '\n';
    return 1;
}

int run(int argc, char** argv)
{
    CLI::App app{"The records program's companion for the office's administrator: setup, checks, backups, the "
                 "deletion bin, and CSV export and import.",
                 "kestran-admin"};
    app.set_version_flag("--version", "kestran-admin 1.0");
    app.require_subcommand(1);
    app.fallthrough();
    std::string records = store::recordsFilePath().string();
    app.add_option("--records", records, "The records file to work on (default: the program's own)")
        ->check(notAnOption)
        ->capture_default_str();

    std::string file;
    std::string dest;
    auto* setup = app.add_subcommand(
        "setup", "Make the records file, its folder and tables where missing, and bring an older file up to date");
    setup->add_option("FILE", file, "The records file (default: --records)")->check(notAnOption);

    auto* check = app.add_subcommand("check", "Check the records file; exit 1 when anything is wrong");
    check->add_option("FILE", file, "The records file (default: --records)")->check(notAnOption);

    auto* backup = app.add_subcommand("backup", "Copy the records file, checked, to DEST");
    backup->add_option("FILE", file, "The records file (default: --records)")->check(notAnOption);
    backup->add_option("DEST", dest, "Where the copy goes (default: today's backup beside the file)")
        ->check(notAnOption);

    std::string from;
    auto* restore =
        app.add_subcommand("restore", "Put a backup in the records file's place, keeping the file as it was beside it");
    restore->add_option("BACKUP", from, "The backup to put back")->required()->check(notAnOption);

    auto* bin = app.add_subcommand("bin", "The deleted students and teachers");
    bin->require_subcommand(1);
    auto* binList = bin->add_subcommand("list", "List the deleted rows, oldest first");
    std::string binKind;
    std::string idText;
    auto* binRestore = bin->add_subcommand("restore", "Put a deleted row back with its own ID");
    binRestore->add_option("KIND", binKind, "student or teacher")
        ->required()
        ->check(CLI::IsMember({"student", "teacher"}));
    binRestore->add_option("ID", idText, "The ID it had")->required();

    std::string kind;
    std::string csv;
    auto* exporting = app.add_subcommand("export", "Write every student or teacher to a CSV file");
    auto* importing = app.add_subcommand("import", "Add the rows of a CSV file, all or none");
    for (CLI::App* command : {exporting, importing}) {
        command->add_option("KIND", kind, "students or teachers")
            ->required()
            ->check(CLI::IsMember({"students", "teachers"}));
        command->add_option("FILE.csv", csv, "The CSV file")->required()->check(notAnOption);
    }

    // CLI11 would only say that a command is required.
    if (argc > 1 && !std::string_view(argv[1]).starts_with('-')) {
        const auto commands = app.get_subcommands([](CLI::App*) { return true; });
        if (std::none_of(commands.begin(), commands.end(), [&](CLI::App* c) { return c->get_name() == argv[1]; })) {
            std::cerr << "kestran-admin: no command \"" << argv[1] << "\"\nRun with --help for more information.\n";
            return 2;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }
    const fs::path target = file.empty() ? fs::path(records) : fs::path(file);

    try {
        if (*setup) {
            store::createRecordsFile(target);
            store::upgradeRecordsFile(target);
            std::cout << "records file ready: " << target.string() << '\n';
        } else if (*check) {
            const store::CheckReport report = store::checkRecords(target);
            std::cout << "records file: " << target.string() << '\n';
            for (const auto& [table, rows] : report.rows)
                std::cout << "  " << table << ": " << rows << (rows == 1 ? " row" : " rows") << '\n';
            std::cout << "last backup: " << (report.lastBackup ? report.lastBackup->string() : "none") << '\n';
            for (const std::string& problem : report.problems)
                std::cout << "PROBLEM: " << problem << '\n';
            std::cout << (report.problems.empty() ? "sound" : "NOT SOUND") << '\n';
            return report.problems.empty() ? 0 : 1;
        } else if (*backup) {
            fs::path copy = dest.empty() ? store::backupFolder(target) : fs::path(dest);
            if (dest.empty() || fs::is_directory(copy))
                copy /= store::backupName(store::today());
            if (!fs::is_directory(copy.parent_path())) {
                fs::create_directories(copy.parent_path());
                store::likeRecordsFile(target, copy.parent_path());
            }
            store::backUp(target, copy);
            std::cout << "backup made and checked: " << copy.string() << '\n';
        } else if (*restore) {
            const fs::path aside = store::restoreBackup(records, from);
            std::cout << "restored " << records << " from " << from << '\n';
            if (!aside.empty())
                std::cout << "the file as it was is kept as " << aside.string() << '\n';
        } else if (*binList) {
            const auto entries = store::binEntries(records);
            for (const store::BinEntry& entry : entries)
                std::cout << (entry.kind == store::Records::Students ? "student" : "teacher") << ' ' << entry.id
                          << "  deleted " << entry.deletedAt << " UTC  " << entry.name << '\n';
            std::cout << entries.size() << (entries.size() == 1 ? " row" : " rows") << " in the bin\n";
        } else if (*binRestore) {
            const auto id = store::parseId(idText);
            if (!id) {
                std::cerr << "kestran-admin: \"" << idText << "\" is not an ID\n";
                return 2;
            }
            const std::string& what = binKind;
            switch (store::restoreFromBin(records, recordsNamed(binKind), *id)) {
            case store::BinRestore::Restored:
                std::cout << what << ' ' << *id << " is back\n";
                break;
            case store::BinRestore::NotInBin:
                return fail("no deleted " + what + " with ID " + std::to_string(*id) + " in the bin");
            case store::BinRestore::IdTaken:
                return fail("a " + what + " with ID " + std::to_string(*id) +
                            " is in the records already: nothing was put back");
            }
        } else if (*exporting) {
            const auto rows = store::exportCsv(records, recordsNamed(kind), csv);
            std::cout << rows << (rows == 1 ? " row" : " rows") << " written to " << csv << '\n';
        } else if (*importing) {
            const auto rows = store::importCsv(records, recordsNamed(kind), csv);
            std::cout << rows << (rows == 1 ? " row" : " rows") << " added from " << csv << '\n';
        }
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Whatever goes wrong, the administrator reads why and gets the failure's exit status.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail("an unknown failure");
    }
}
