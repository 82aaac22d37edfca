// A crash still ends the program, with a short report on standard error first.
#include "shell/CrashReport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

namespace {

struct Crash {
    const char* name;
    int signal;
    std::function<void()> cause;
};

void PrintTo(const Crash& crash, std::ostream* out)
{
    *out << crash.name;
}

class CrashReport : public ::testing::TestWithParam<Crash> {};

TEST_P(CrashReport, IsWrittenBeforeTheProgramEnds)
{
    // The test program is a Qt application with threads of its own: the dying copy starts afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Crash& crash = GetParam();
    EXPECT_DEATH(crash.cause(),
                 "kestran: the program stopped on a fatal error: .*signal " + std::to_string(crash.signal) +
                     "[ .].*kestran: stack:");
}

using Call = void (*)();
volatile Call nowhere = nullptr;

// A function of the program's own, in the stack of the crash it causes.
[[gnu::noinline]] void crashHere()
{
    std::raise(SIGSEGV);
}

TEST(CrashReportStack, NamesTheProgramsOwnFunctions)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(crashHere(), "kestran: stack:\n(.*\n)*kestran\\([_A-Za-z0-9]*crashHere[_A-Za-z0-9]*\\+0x");
}

INSTANTIATE_TEST_SUITE_P(FatalSignals, CrashReport,
                         ::testing::Values(Crash{"CallThroughNull", SIGSEGV, [] { nowhere(); }},
                                           Crash{"Abort", SIGABRT, [] { std::abort(); }},
                                           Crash{"Segv", SIGSEGV, [] { std::raise(SIGSEGV); }},
                                           Crash{"Bus", SIGBUS, [] { std::raise(SIGBUS); }},
                                           Crash{"Fpe", SIGFPE, [] { std::raise(SIGFPE); }},
                                           Crash{"Ill", SIGILL, [] { std::raise(SIGILL); }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
