// PostgreSQL's own programs (pg_dump, pg_restore, pg_amcheck), run for the server's backups and
// checks: started directly with their arguments, never through a shell, so that nothing in a
// connection string or a file name can become a command.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace upkeep {

// Where the program is: the first on PATH, otherwise the newest PostgreSQL's
// (/usr/lib/postgresql/VERSION/bin, where Debian keeps them off PATH). Nothing when neither has it.
std::optional<std::filesystem::path> findPostgresProgram(std::string_view name);

// The program, or a std::runtime_error that says it is missing and which package brings it.
std::filesystem::path postgresProgram(std::string_view name);

struct ProgramRun {
    // The exit status; -1 when the program was stopped by a signal.
    int status = -1;
    // What it wrote on standard error (its own messages), trailing blank lines taken off.
    std::string errors;
    // What it wrote on standard output, when no descriptor or reader took it.
    std::string output;
    bool succeeded() const { return status == 0; }
};

struct ProgramIo {
    // Where standard output goes: this descriptor (a file the caller made), or, when it is -1,
    // to `reader` piece by piece, or, without a reader, into ProgramRun::output.
    int outputFd = -1;
    std::function<void(std::string_view)> reader;
    // Variables set for the program alone ("NAME=value"), in place of this process's own.
    std::vector<std::string> environment;
};

// Runs the program with these arguments (argv[0] is its path), standard input from /dev/null,
// in this process's environment (where libpq's own files, ~/.pgpass and the service file, give
// passwords), and waits for it. Throws std::runtime_error when it cannot be started.
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const ProgramIo& io = {});

} // namespace upkeep
