// What every benchmark of the screens sets up before its first figure: Qt's offscreen platform
// quiet about what it cannot do, a screen of the users' size, and no message box that would
// stop a run waiting for a click.
#pragma once

#include "gui/MessageBox.h"
#include "gui/Screens.h"

#include <QByteArray>
#include <QFile>
#include <QString>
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

// Qt's offscreen platform with one screen of 1552x880 pixels at 96 dpi (a 1600x900 desktop less
// the taskbar and the title bar): a maximized window there fills what the designs fill. Before
// the QApplication.
inline void useUsersScreen()
{
    static QTemporaryDir dir;
    const QString config = dir.filePath("screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the screen's settings");
    file.write(R"({"windowFrameMargins": false, "screens": [{"name": "bench", "x": 0, "y": 0, "width": 1552,
                  "height": 880, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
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
