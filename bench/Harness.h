// What every benchmark of the screens sets up before its first figure: Qt's offscreen platform
// quiet about what it cannot do, a screen of the users' size, and no message box that would
// stop a run waiting for a click.
#pragma once

#include "gui/MessageBox.h"
#include "gui/Screens.h"

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace bench {

// The offscreen platform cannot raise a window and says so at every show; it says nothing else
// worth a line between the figures.
inline void quietRaiseNotes()
{
    static QtMessageHandler defaultMessages = nullptr;
    defaultMessages =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message != "This plugin does not support raise()")
                defaultMessages(type, context, message);
        });
}

// The screen the benchmarks run on: 1552x880 pixels (a 1600x900 desktop less the taskbar and the
// title bar), where a maximized window fills what the designs fill; KESTRAN_BENCH_SCREEN=WxH
// gives another (1366x744, where the designs are shown scaled).
inline QSize usersScreen()
{
    const QStringList size = qEnvironmentVariable("KESTRAN_BENCH_SCREEN").split(QLatin1Char('x'));
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        return {size[0].toInt(), size[1].toInt()};
    return {1552, 880};
}

// Qt's offscreen platform with one screen of that size at 96 dpi. Before the QApplication.
inline void useUsersScreen()
{
    static QTemporaryDir dir;
    const QString config = dir.filePath("screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the screen's settings");
    file.write(QStringLiteral(R"({"windowFrameMargins": false, "screens": [{"name": "bench", "x": 0, "y": 0,
                  "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(usersScreen().width())
                   .arg(usersScreen().height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
}

// A box in a benchmark means the action failed: the run stops there, saying which.
inline void refuseBoxes()
{
    gui::setProgramEndHandler([] {});
    gui::setBoxHandler([](const QString& prompt, gui::BoxKind, const QString&) {
        std::fprintf(stderr, "unexpected message box: %s\n", qPrintable(prompt));
        std::abort();
    });
}

// Runs the benchmarks registered, those the command line names, into the reporter that sums
// them up.
inline int runAll(int& argc, char** argv, benchmark::BenchmarkReporter& summary)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    return 0;
}

// A benchmark's main: a failure to set up ends the run with its reason, not an escaped exception.
template <class Run>
int reportingFailure(const char* name, Run run)
{
    try {
        return run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
}

} // namespace bench
