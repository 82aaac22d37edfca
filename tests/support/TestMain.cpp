// Every test program runs its tests inside one Qt application on the offscreen platform, set up
// as the program sets itself up, and pointed away from the real records file.
#include "db/DataSource.h"
#include "shell/Application.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    shell::initApplication();
    // A test that forgets its own records file finds nothing here rather than the real one.
    db::setMountRoot("/nonexistent/kestran-tests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
