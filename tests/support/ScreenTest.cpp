#include "ScreenTest.h"

#include <QCoreApplication>

namespace test {

ScreenTest::ScreenTest()
{
    ui::setProgramEndHandler([this] { ++programEnds; });
}

ScreenTest::~ScreenTest()
{
    unloadAllScreens();
    ui::setProgramEndHandler([] { QCoreApplication::quit(); });
}

} // namespace test
