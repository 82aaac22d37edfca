#include "shell/Shutdown.h"

#include "gui/MessageBox.h"
#include "gui/Screens.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

namespace shell {

namespace {

// The signal handler only writes the signal's number into this pair of sockets; the event loop
// reads it and does the rest, where anything may be called.
int wakeUp[2] = {-1, -1};

extern "C" void onSignal(int number) noexcept
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    // The socket does not block: should it ever be full, the program is ending already.
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
    errno = savedErrno;
}

constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::optional<gui::Unattended>& ending()
{
    static std::optional<gui::Unattended> unattended;
    return unattended;
}

void allScreens(void (*each)(gui::ScreenId))
{
    for (int id = 1; id <= 11; ++id)
        each(static_cast<gui::ScreenId>(id));
}

// A box that was open when the end began returns from its own event loop, into the handler that
// showed it, only once control gets back there; the screens are unloaded after that, from the
// main event loop, never under a handler that is still running.
void finishEnding()
{
    if (gui::openBoxes() > 0) {
        QTimer::singleShot(10, qApp, &finishEnding);
        return;
    }
    gui::endProgram();
    ending().reset();
}

void endOnSignal(int number)
{
    std::fprintf(stderr, "kestran: ending on %s\n", strsignal(number));
    std::fflush(stderr);
    // A session's end sends SIGTERM and SIGHUP together: the second is already being handled.
    if (ending())
        return;
    ending().emplace();
    finishEnding();
}

} // namespace

void handleShutdown()
{
    if (wakeUp[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, wakeUp) != 0) {
        std::fprintf(stderr, "kestran: cannot handle SIGTERM, SIGINT and SIGHUP: %s\n", std::strerror(errno));
        return;
    }
    auto* notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        unsigned char number = 0;
        while (::read(wakeUp[0], &number, 1) == 1)
            endOnSignal(number);
    });

    struct sigaction handler = {};
    handler.sa_handler = &onSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    for (int number : endingSignals) {
        struct sigaction before = {};
        sigaction(number, nullptr, &before);
        if (before.sa_handler != SIG_IGN)
            sigaction(number, &handler, nullptr);
    }

    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [](QSessionManager&) { writePendingForSessionEnd(); });
    // Whatever else ends the event loop (the session manager's last word to the program, say)
    // still unloads each screen in order.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        const gui::Unattended nobodyThere;
        allScreens(&gui::unload);
    });
}

void writePendingForSessionEnd()
{
    const gui::Unattended nobodyThere;
    allScreens([](gui::ScreenId id) {
        if (gui::Screen* screen = gui::loadedScreen(id))
            screen->writePending();
    });
}

} // namespace shell
