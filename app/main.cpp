// kestran: the school office's records program.
#include "db/Settings.h"
#include "gui/MessageBox.h"
#include "kestran/About.h"
#include "shell/Application.h"
#include "shell/Shutdown.h"
#include "store/ConnectionStrings.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// What --help prints; the manual page kestran(1) is made from it (help2man).
constexpr char helpText[] = R"(Usage: kestran [OPTION]...
The records program of a school office: staff log in, admit, list, change and delete students,
and register and delete teachers, in one records file that the office's group shares.

  -h, --help     display this help and exit
  -v, --version  output version information and exit

Qt's own options (such as -platform, -style or -reverse) are taken as by every Qt program.

The records file is the one the settings file /etc/kestran/kestran.conf names ([records]
file=PATH), or the file the environment variable KESTRAN_CONFIG names, and without a settings
file /mnt/d/Kestranwork/kestran.mdb (D:\Kestranwork\kestran.mdb). The administrator's tool
kestran-admin makes it, checks it and keeps its backups.
)";

// The program's own options come before the screens: --help and --version answer on a machine
// without a display, and start nothing. Nothing else is looked at here, so that Qt's options,
// which the application object takes out of the command line, pass.
bool answeredAlone(int argc, char** argv, int& status)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(helpText, stdout);
            status = std::fflush(stdout) == 0 ? 0 : 1;
            return true;
        }
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::printf("kestran %s\n", kestran::version);
            status = std::fflush(stdout) == 0 ? 0 : 1;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = 0; answeredAlone(argc, argv, status))
        return status;
#if defined(__GLIBC__)
    // A screen's picture and buffers are a few megabytes each and go when the screen is unloaded.
    // glibc raises its mmap threshold after such a block is freed, so later ones come from the
    // heap and stay with the program once freed; a fixed threshold gives them back to the system.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
#endif
    shell::Application app(argc, argv);
    // What is left once Qt has taken its own options is not the program's.
    if (const QStringList rest = QCoreApplication::arguments().mid(1); !rest.isEmpty()) {
        std::fprintf(stderr, "kestran: unknown option or argument \"%s\"; kestran --help lists the options\n",
                     rest.first().toLocal8Bit().constData());
        return 2;
    }
    shell::initApplication();
    shell::handleShutdown();
    // Settings that were refused leave the program no records to open: it says so and stops,
    // before a screen could fail on every action.
    try {
        store::recordsFilePath();
    } catch (const db::SettingsError& error) {
        std::fprintf(stderr, "kestran: not started: %s\n", error.what());
        gui::msgBox("The program cannot start: " + QString::fromUtf8(error.what()) +
                        ".\n\nAsk the administrator to mend the settings file.",
                    gui::BoxKind::Error);
        return 1;
    }
    shell::start();
    return app.exec();
}
