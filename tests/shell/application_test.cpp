// What the program says about itself: the version given to project() in the build.
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(Application, CarriesTheVersionTheBuildWasMadeWith)
{
    EXPECT_EQ(QCoreApplication::applicationVersion().toStdString(), KESTRAN_PROJECT_VERSION);
}

} // namespace
