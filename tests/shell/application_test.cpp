// What the program says about itself: the version given to project() in the build, and the name of
// the menu entry the package installs.
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

TEST(Application, CarriesTheVersionAndDesktopNameTheBuildWasMadeWith)
{
    EXPECT_EQ(QCoreApplication::applicationVersion().toStdString(), KESTRAN_PROJECT_VERSION);
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), KESTRAN_APP_ID);
}

} // namespace
