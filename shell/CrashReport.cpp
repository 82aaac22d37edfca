#include "shell/CrashReport.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace shell {

namespace {

constexpr std::array fatalSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

struct sigaction previous[std::size(fatalSignals)];

// A stack of its own, so that a report can still be written when the crash is the stack's
// running out.
alignas(16) char crashStack[256 * 1024];

// Only what is safe inside a signal handler: write(2), no allocation, no locks.
void put(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void putNumber(unsigned long long value, unsigned base)
{
    char digits[32];
    char* at = digits + sizeof digits;
    *--at = '\0';
    do {
        *--at = "0123456789abcdef"[value % base];
        value /= base;
    } while (value > 0);
    put(at);
}

const char* nameOf(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "bad memory access (SIGSEGV)";
    case SIGABRT:
        return "abort (SIGABRT)";
    case SIGBUS:
        return "bus error (SIGBUS)";
    case SIGFPE:
        return "arithmetic error (SIGFPE)";
    case SIGILL:
        return "illegal instruction (SIGILL)";
    default:
        return "fatal signal";
    }
}

void onCrash(int signal, siginfo_t* info, void*)
{
    put("kestran: the program stopped on a fatal error: ");
    put(nameOf(signal));
    put(", signal ");
    putNumber(static_cast<unsigned>(signal), 10);
    if (info && info->si_code > 0 && signal != SIGABRT) {
        put(" at address 0x");
        putNumber(reinterpret_cast<unsigned long long>(info->si_addr), 16);
    }
    put(".\nkestran: what was saved before stays in the records file; the action under way was not saved.\n"
        "kestran: stack:\n");
    void* frames[32];
    backtrace_symbols_fd(frames, backtrace(frames, static_cast<int>(std::size(frames))), STDERR_FILENO);

    for (std::size_t i = 0; i < fatalSignals.size(); ++i)
        if (fatalSignals[i] == signal)
            sigaction(signal, &previous[i], nullptr);
    // A fault comes back when the handler returns, to the handler before; a signal that was sent
    // (raise, abort, kill) has to be sent again.
    if (!info || info->si_code <= 0)
        raise(signal);
}

} // namespace

void installCrashReport()
{
    // The first backtrace loads what it needs; inside a handler it could not.
    void* frame = nullptr;
    backtrace(&frame, 1);

    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t own{};
        own.ss_sp = crashStack;
        own.ss_size = sizeof crashStack;
        sigaltstack(&own, nullptr);
    }
    for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_sigaction = &onCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(fatalSignals[i], &action, &previous[i]);
    }
}

} // namespace shell
