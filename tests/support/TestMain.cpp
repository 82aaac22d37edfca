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

namespace {

// Qt's offscreen platform with one screen of 1552x880 pixels and no window frame: a 1600x900
// desktop less the taskbar and the title bar, where a maximized screen shows its design at the
// size it was drawn. Tests of other windows resize the screen's window.
void useUsersScreen(const QTemporaryDir& dir)
{
    const QString config = dir.filePath("screen.json");
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    file.write(R"({"windowFrameMargins": false, "screens": [{"name": "desk", "x": 0, "y": 0, "width": 1552,
                  "height": 880, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir platform;
    useUsersScreen(platform);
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
