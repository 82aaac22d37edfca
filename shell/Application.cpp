#include "shell/Application.h"

#include "accounts/Screens.h"
#include "gui/Fonts.h"
#include "gui/Screens.h"
#include "shell/Form1.h"
#include "shell/Form4.h"
#include "store/Backup.h"
#include "students/Screens.h"
#include "teachers/Screens.h"

#include <QApplication>

// The pictures live in a static library; its resources are registered by hand.
static void initPictures()
{
    Q_INIT_RESOURCE(resources);
}

namespace shell {

void initApplication()
{
    // The application title of message boxes without one. No display name is set: it would be
    // appended to every window's caption, and each screen's caption is its own name alone.
    QApplication::setApplicationName("kestran");
    // The program ends when its last screen is unloaded, which the screen slots decide.
    QApplication::setQuitOnLastWindowClosed(false);
    // A backup still being made when the last screen goes is finished, not cut off.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { store::waitForBackup(); });
    initPictures();
    gui::installFontSubstitutions();

    gui::registerScreen(gui::ScreenId::Form1, [] { return new Form1; });
    gui::registerScreen(gui::ScreenId::Form4, [] { return new Form4; });
    accounts::registerScreens();
    students::registerScreens();
    teachers::registerScreens();
}

void start()
{
    gui::show(gui::ScreenId::Form1);
}

} // namespace shell
