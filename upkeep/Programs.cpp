/*
 * Finds PostgreSQL's client programs and runs one without a shell. findPostgresProgram searches
 * PATH's absolute folders, then each version folder under /usr/lib/postgresql, newest first, and
 * postgresProgram turns a miss into an error. runProgram builds argv and an environment in which
 * the caller's variables replace inherited ones of the same name. It spawns the program with
 * standard input from /dev/null and its output on pipes or on a given descriptor. drain then reads
 * both pipes until each ends, and only after that is the child waited for.
 */
#include "upkeep/Programs.h"

#include "sys/Fd.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace upkeep {

namespace {

bool runnable(const fs::path& path)
{
    // The error_code form makes a path that cannot be examined count as not runnable instead of
    // throwing.
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// 15 before 9.6, whatever the names' order as text.
bool olderVersion(const fs::path& a, const fs::path& b)
{
    // strtod reads the leading number of the folder name: "15" gives 15 and "9.6" gives 9.6, while
    // a name with no leading number gives 0 and so sorts as the oldest.
    const auto number = [](const fs::path& folder) { return std::strtod(folder.filename().c_str(), nullptr); };
    return number(a) < number(b);
}

} // namespace

std::optional<fs::path> findPostgresProgram(std::string_view name)
{
    if (const char* path = std::getenv("PATH")) {
        const std::string_view all(path);
        // The bound is <= so that an empty last entry is also visited. The min covers the last
        // entry, where find returns npos.
        for (std::size_t start = 0; start <= all.size();) {
            const std::size_t end = std::min(all.find(':', start), all.size());
            // An empty entry of PATH is the working folder, which a tool run as root never searches.
            if (const std::string_view folder = all.substr(start, end - start); !folder.empty() && folder[0] == '/')
                if (const fs::path candidate = fs::path(folder) / name; runnable(candidate))
                    return candidate;
            start = end + 1;
        }
    }
    std::vector<fs::path> versions;
    std::error_code error;
    // With the error_code form, a missing /usr/lib/postgresql yields no entries rather than an
    // exception.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error))
        versions.push_back(entry.path());
    std::sort(versions.begin(), versions.end(), olderVersion);
    for (auto it = versions.rbegin(); it != versions.rend(); ++it)
        if (const fs::path candidate = *it / "bin" / name; runnable(candidate))
            return candidate;
    return std::nullopt;
}

fs::path postgresProgram(std::string_view name)
{
    if (auto found = findPostgresProgram(name))
        return *found;
    throw std::runtime_error(std::string(name) +
                             " is not installed here (neither on PATH nor in /usr/lib/postgresql/*/bin): install "
                             "the package postgresql-client, then run the command again");
}

namespace {

sys::Fd openPipe(std::array<int, 2>& ends)
{
    // O_CLOEXEC keeps both ends out of the spawned program except where dup2 puts them on its
    // standard output or error. A program started at the same time in another thread does not get
    // them either.
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot start a program: ") + std::strerror(errno));
    // Only the read end is owned here; the caller wraps ends[1] itself.
    return sys::Fd(ends[0]);
}

// Reads both pipes to their end, in turn as they fill, so that neither a full standard error nor a
// full standard output holds the program up.
void drain(int out, int err, ProgramRun& run, const ProgramIo& io)
{
    std::array<pollfd, 2> watched{{{out, POLLIN, 0}, {err, POLLIN, 0}}};
    std::array<char, 65536> buffer{};
    // The count of pipes still open: standard error always, and standard output only when it is
    // piped here. A negative fd is skipped by poll.
    int open = (out >= 0 ? 1 : 0) + 1;
    if (out < 0)
        watched[0].fd = -1;
    while (open > 0) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("cannot read a program's output: ") + std::strerror(errno));
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0)
                continue;
            // A hang-up also sets revents; read then returns 0, which ends that pipe.
            const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            // End of file, or any read error other than EINTR, stops the watch on that pipe.
            if (got <= 0) {
                watched[i].fd = -1;
                --open;
                continue;
            }
            const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
            // Index 1 is standard error; index 0 is standard output.
            if (i == 1)
                run.errors += piece;
            else if (io.reader)
                io.reader(piece);
            else
                run.output += piece;
        }
    }
}

} // namespace

ProgramRun runProgram(const fs::path& program, const std::vector<std::string>& arguments, const ProgramIo& io)
{
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    // posix_spawn takes non-const char*, so the arguments are copied into strings this function
    // owns, and these stay alive through the spawn.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::array<int, 2> errEnds{};
    const sys::Fd errRead = openPipe(errEnds);
    sys::Fd errWriteEnd(errEnds[1]);
    std::array<int, 2> outEnds{-1, -1};
    // With a caller's descriptor no output pipe is made, and outEnds stay -1.
    const sys::Fd outRead = io.outputFd < 0 ? openPipe(outEnds) : sys::Fd();
    sys::Fd outWriteEnd(outEnds[1]);

    std::vector<std::string> variables = io.environment;
    std::vector<char*> envp;
    envp.reserve(variables.size());
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    // An inherited variable is dropped when the caller sets one of that name. For example,
    // "PGPASSWORD=x" replaces the inherited PGPASSWORD, but not PGPASSWORDX, because the '=' must
    // follow the name exactly.
    for (char** inherited = environ; *inherited; ++inherited) {
        const std::string_view name(*inherited, std::strcspn(*inherited, "="));
        if (std::none_of(io.environment.begin(), io.environment.end(), [&](const std::string& set) {
                return set.size() > name.size() && set.compare(0, name.size(), name) == 0 && set[name.size()] == '=';
            }))
            envp.push_back(*inherited);
    }
    envp.push_back(nullptr);

    pid_t child = 0;
    {
        // The child has its own copies of the write ends: ours close when it has started (or
        // failed to), so that the pipes end when it does.
        const sys::Fd errWrite(std::move(errWriteEnd));
        const sys::Fd outWrite(std::move(outWriteEnd));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, io.outputFd >= 0 ? io.outputFd : outWrite.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
        // posix_spawn returns its error number rather than setting errno.
        const int started = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0)
            throw std::runtime_error(program.string() + " could not be started: " + std::strerror(started));
    }

    ProgramRun run;
    try {
        // The pipes are drained before the wait. A program blocked on a full pipe would never
        // exit, so waiting first could hang both processes.
        drain(outRead ? outRead.get() : -1, errRead.get(), run, io);
    } catch (...) {
        // The child is reaped even when reading failed, and its status is discarded.
        int ignored = 0;
        ::waitpid(child, &ignored, 0);
        throw;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error(program.string() + ": cannot learn how it ended: " + std::strerror(errno));
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!run.errors.empty() && (run.errors.back() == '\n' || run.errors.back() == '\r'))
        run.errors.pop_back();
    return run;
}

} // namespace upkeep
