#include "shell/Application.h"

#include "accounts/Screens.h"
#include "db/Error.h"
#include "db/Log.h"
#include "gui/Fonts.h"
#include "gui/Log.h"
#include "gui/MessageBox.h"
#include "gui/Screens.h"
#include "kestran/About.h"
#include "shell/CrashReport.h"
#include "shell/Form1.h"
#include "shell/Form4.h"
#include "students/Screens.h"
#include "teachers/Screens.h"
#include "upkeep/Backup.h"

#include <QApplication>
#include <QMetaEnum>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

// The pictures live in a static library; its resources are registered by hand.
static void initPictures()
{
    Q_INIT_RESOURCE(resources);
}

namespace shell {

namespace {

std::string typeName(const std::type_info* type)
{
    if (!type)
        return "an exception of unknown type";
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return readable ? readable.get() : type->name();
}

// Where the exception came out, for the administrator: the event, the object and its window,
// by their design names.
std::string placeOf(QObject* receiver, QEvent* event)
{
    std::string place = "event ";
    const char* eventName = event ? QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type()) : nullptr;
    place += eventName ? eventName : (event ? std::to_string(static_cast<int>(event->type())) : "none");
    if (receiver) {
        place += " to " + std::string(receiver->metaObject()->className()) + " " + receiver->objectName().toStdString();
        if (receiver->isWidgetType()) {
            if (const QWidget* window = static_cast<QWidget*>(receiver)->window(); window && window != receiver)
                place += " on " + window->objectName().toStdString();
        }
    }
    return place;
}

// The exception being handled, told to the user and to the administrator; nothing of it may
// escape in turn.
void reportEscaped(QObject* receiver, QEvent* event) noexcept
{
    try {
        const std::string place = placeOf(receiver, event);
        try {
            throw;
        } catch (const db::Error& error) {
            // The store's own failure, its line without what the user typed.
            qCCritical(lcUi, "%s from %s: an event handler let out the store's failure below",
                       typeName(&typeid(error)).c_str(), place.c_str());
            gui::reportStoreFailure(error, "Something went wrong: ", "Error");
        } catch (const std::bad_alloc& error) {
            qCCritical(lcUi, "%s from %s: an event handler ran out of memory", typeName(&typeid(error)).c_str(),
                       place.c_str());
            gui::msgBox("Something went wrong: the computer ran out of memory; nothing was saved. Close other "
                        "programs and try again.\n\nDetails: " +
                            QString::fromUtf8(error.what()),
                        gui::BoxKind::Error, "Error");
        } catch (const std::exception& error) {
            qCCritical(lcUi, "%s from %s: an event handler let it out: %s", typeName(&typeid(error)).c_str(),
                       place.c_str(), error.what());
            gui::msgBox("Something went wrong: the program met an error it did not expect; nothing was saved. If "
                        "it happens again, tell the administrator what you were doing.\n\nDetails: " +
                            QString::fromUtf8(error.what()),
                        gui::BoxKind::Error, "Error");
        } catch (...) {
            const std::string type = typeName(abi::__cxa_current_exception_type());
            qCCritical(lcUi, "%s from %s: an event handler let it out", type.c_str(), place.c_str());
            gui::msgBox("Something went wrong: the program met an error it did not expect; nothing was saved. If "
                        "it happens again, tell the administrator what you were doing.\n\nDetails: " +
                            QString::fromStdString(type),
                        gui::BoxKind::Error, "Error");
        }
    } catch (...) {
        std::fputs("kestran: an event handler let out an exception, and telling of it failed too\n", stderr);
    }
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    installCrashReport();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportEscaped(receiver, event);
    }
    return false;
}

void initApplication()
{
    // Each line says when: the administrator reads them after the fact.
    qSetMessagePattern("%{time yyyy-MM-dd hh:mm:ss} %{if-category}%{category}: %{endif}%{message}");
    db::startErrorLog();
    // The application title of message boxes without one. No display name is set: it would be
    // appended to every window's caption, and each screen's caption is its own name alone.
    QApplication::setApplicationName("kestran");
    QApplication::setApplicationVersion(kestran::version);
    // On Wayland the desktop finds the menu entry, and so the icon, by this name.
    QGuiApplication::setDesktopFileName(kestran::desktopId);
    // The program ends when its last screen is unloaded, which the screen slots decide.
    QApplication::setQuitOnLastWindowClosed(false);
    // A backup still being made when the last screen goes is finished, not cut off.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { upkeep::waitForBackup(); });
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
