#include "ScreenTest.h"

#include "upkeep/Backup.h"

#include <QCoreApplication>
#include <QEvent>

namespace test {

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

ScreenTest::ScreenTest()
{
    gui::setProgramEndHandler([this] { ++programEnds; });
}

ScreenTest::~ScreenTest()
{
    // A log-in's backup tells of its failure by a box posted to the screens: it goes to this
    // test's recorder, not to the next test.
    upkeep::waitForBackup();
    settle();
    unloadAllScreens();
    for (auto& [id, factory] : replaced_)
        gui::registerScreen(id, std::move(factory));
    gui::setProgramEndHandler([] { QCoreApplication::quit(); });
}

void ScreenTest::standIn(gui::ScreenId id, gui::ScreenFactory factory)
{
    if (!factory)
        factory = [id] { return new gui::Screen(id); };
    gui::ScreenFactory previous = gui::registerScreen(id, std::move(factory));
    // A second stand-in for the same slot keeps the real screen as the one to put back.
    for (const auto& entry : replaced_)
        if (entry.first == id)
            return;
    replaced_.emplace_back(id, std::move(previous));
}

} // namespace test
