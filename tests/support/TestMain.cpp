// Every test program runs its tests inside one Qt application on the offscreen platform, set up
// as the program sets itself up, and pointed away from the real records file.
#include "db/DataSource.h"
#include "db/Settings.h"
#include "shell/Application.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// GCC 12's leak checker, tracking the dynamic TLS blocks that glibc 2.36 hands out through
// __tls_get_addr, can keep a block with a bogus range and then crash at exit reading it ("Tracer
// caught signal 11"), depending on nothing more than the heap's layout. Without the tracking it
// still scans every thread's stack and static TLS. Weak, so that a test program can set options
// of its own (and repeat this one).
extern "C" __attribute__((weak)) const char*
__asan_default_options() // NOLINT(bugprone-reserved-identifier): the runtime looks it up
{
    return "intercept_tls_get_addr=0";
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the program keeps for the account between runs goes to a folder of the tests' own.
    const QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    shell::Application app(argc, argv);
    shell::initApplication();
    // A test that forgets its own records file finds nothing here rather than the real one.
    db::setMountRoot("/nonexistent/kestran-tests");
    // Nor the machine's settings file, which may name the office's records.
    db::useSettings(db::Settings{});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
