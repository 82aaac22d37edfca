// kestran-admin: the administrator's companion to the records program. One command per task
// (see Commands.h); exit status 0 when it did what it was asked, 1 when it could not, 2 when the
// command line was wrong.
#include "Commands.h"

#include "db/Settings.h"
#include "kestran/About.h"
#include "store/ConnectionStrings.h"
#include "upkeep/Server.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace admin {

const CLI::Validator& fileName()
{
    static const CLI::Validator validator(
        [](const std::string& name) -> std::string {
            if (!name.empty() && name.front() == '-')
                return "a file name cannot start with \"-\": write ./" + name + " for a file of that name";
            return {};
        },
        "");
    return validator;
}

const CLI::Validator& fileOrStandard()
{
    static const CLI::Validator validator(
        [](const std::string& name) { return name == "-" ? std::string() : fileName()(name); }, "");
    return validator;
}

namespace {

// The value of --records; empty for the program's own file.
std::string& recordsOption()
{
    static std::string value;
    return value;
}

} // namespace

std::optional<std::string> serverInUse(const std::string& file)
{
    if (!recordsFile(file).empty())
        return std::nullopt;
    return upkeep::recordsServer();
}

std::filesystem::path pathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::filesystem::path recordsFile(const std::string& file)
{
    // On a server the records are there alone: a file named as well is a mistake, never a fallback.
    const std::string named = file.empty() ? recordsOption() : file;
    std::optional<std::string> server;
    try {
        server = upkeep::recordsServer();
    } catch (const db::SettingsError&) {
        // A file named on the command line is worked on whatever the settings say.
        if (named.empty())
            throw;
    }
    if (server) {
        if (!named.empty())
            throw std::runtime_error("the settings keep the records on the server " + *server + ", so the file " +
                                     named +
                                     " is not used: name no records file (to copy a file's records to the server: "
                                     "kestran-admin migrate FILE)");
        return {};
    }
    if (!file.empty())
        return pathOf(file);
    if (!recordsOption().empty())
        return pathOf(recordsOption());
    return store::recordsFilePath();
}

namespace {

// Each line of the message after the tool's name, as a script that reads standard error expects:
// the first after `first`, the rest after the name alone.
void tell(const std::string& first, const std::string& message)
{
    std::string text = "kestran-admin: " + first;
    for (const char c : message) {
        text += c;
        if (c == '\n')
            text += "kestran-admin: ";
    }
    std::cerr << text << '\n';
}

} // namespace

void complain(const std::string& message)
{
    tell("", message);
}

void warn(const std::string& message)
{
    tell("warning: ", message);
}

bool atTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) == 1;
#endif
}

} // namespace admin

namespace {

// The command line as UTF-8, which is what every path the tool hands on must be. Windows gives
// main() its arguments in the ANSI code page; its wide command line has them all.
std::vector<std::string> arguments(int argc, char** argv)
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> result;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        result.push_back(std::move(text));
    }
    LocalFree(wide);
    return result;
#else
    return {argv, argv + argc};
#endif
}

} // namespace

namespace {

// What the libraries say through Qt's logging (SQLite's notices and warnings) is the tool's to say.
void toolMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        admin::complain(message.toStdString());
    else
        admin::warn(message.toStdString());
}

// The command the command line named, for the help it points to.
std::string commandNamed(const CLI::App& tool)
{
    std::string named = "kestran-admin";
    for (const CLI::App* command = &tool;;) {
        const std::vector<const CLI::App*> parsed =
            command->get_subcommands([](const CLI::App* sub) { return sub->parsed(); });
        if (parsed.empty())
            return named;
        command = parsed.front();
        named += " " + command->get_name();
    }
}

int runTool(int argc, char** argv)
{
    qInstallMessageHandler(&toolMessage);
    CLI::App tool("The administrator's companion to kestran, the school office's records program.", "kestran-admin");
    tool.set_version_flag("-V,--version", std::string("kestran-admin ") + kestran::version);
    tool.require_subcommand(0, 1);
    // --records may come after the command too: "kestran-admin check --records FILE".
    tool.fallthrough();
    tool.add_option("--records", admin::recordsOption(),
                    "The records file to work on (default: the one the program opens)")
        ->check(admin::fileName())
        ->type_name("FILE");
    tool.footer("Each command has its own --help, for example: kestran-admin setup --help");

    std::vector<admin::Command> commands;
    for (const auto add : admin::commands)
        commands.push_back(add(tool));

    const std::vector<std::string> args = arguments(argc, argv);
    // CLI11 would take an unknown command for a stray argument.
    if (args.size() > 1 && !args[1].starts_with('-')) {
        const auto known = tool.get_subcommands([](CLI::App*) { return true; });
        if (std::none_of(known.begin(), known.end(), [&](CLI::App* c) { return c->get_name() == args[1]; })) {
            admin::complain("no command \"" + args[1] + "\"; run kestran-admin --help for the commands");
            return admin::misused;
        }
    }
    std::vector<const char*> pointers;
    pointers.reserve(args.size());
    for (const std::string& arg : args)
        pointers.push_back(arg.c_str());
    try {
        tool.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& error) {
        // Help and the version are what was asked for; every other parse error is a misuse, told
        // as the tool's own messages are.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return tool.exit(error) == 0 ? admin::fine : admin::misused;
        admin::complain(error.what());
        admin::complain("run " + commandNamed(tool) + " --help for how it is used");
        return admin::misused;
    }

    for (const admin::Command& command : commands) {
        if (command.app->parsed())
            return command.run();
    }
    // No command: the status of a command line that asked for nothing.
    admin::complain("no command given: run kestran-admin --help for the commands");
    return admin::misused;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return runTool(argc, argv);
    } catch (const std::exception& error) {
        admin::complain(error.what());
        return admin::failed;
    } catch (...) {
        admin::complain("an unexpected failure");
        return admin::failed;
    }
}
