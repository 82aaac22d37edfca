// The splash screen: twenty ticks, the label under the title, and the hand-over to the login
// screen.
#include "ScreenTest.h"

#include "gui/Screens.h"
#include "shell/Form1.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

namespace {

class Splash : public test::ScreenTest {
protected:
    Form1* splash()
    {
        gui::show(gui::ScreenId::Form1);
        return gui::loaded<Form1>(gui::ScreenId::Form1);
    }
};

TEST_F(Splash, FillsInTwentyTicksThenHandsOverToTheLoginScreen)
{
    Form1* form = splash();
    ASSERT_NE(form, nullptr);
    auto* label = test::control<QLabel>(form, "Label4");
    auto* bar = test::control<QProgressBar>(form, "ProgressBar1");
    auto* timer = test::control<QTimer>(form, "Timer1");
    EXPECT_EQ(form->windowTitle(), "Form1");
    EXPECT_EQ(label->text(), "") << "nothing before the first tick";
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 250);

    const std::map<int, QString> expected{{1, "Loading...5%"}, {2, "Loading...10%"}, {19, "Loading...95%"}};
    for (int tick = 1; tick <= 19; ++tick) {
        form->Timer1_Timer();
        EXPECT_LE(bar->value(), bar->maximum());
        if (expected.count(tick)) {
            EXPECT_EQ(label->text(), expected.at(tick)) << "tick " << tick;
        }
    }
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form2), nullptr);
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form1), form);

    form->Timer1_Timer();
    EXPECT_EQ(label->text(), "Loading...100%");
    EXPECT_EQ(bar->value(), 100);
    EXPECT_FALSE(timer->isActive()) << "no tick after the last";
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form1), nullptr);
    gui::Screen* login = gui::loadedScreen(gui::ScreenId::Form2);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->windowTitle(), "Form2");
    EXPECT_TRUE(login->isVisible());
    test::settle();
    EXPECT_EQ(programEnds, 0);
}

TEST_F(Splash, TheTimerDrivesItToTheLoginScreen)
{
    splash();
    EXPECT_TRUE(QTest::qWaitFor([] { return gui::loadedScreen(gui::ScreenId::Form2) != nullptr; }, 10000));
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form1), nullptr);
}

TEST_F(Splash, ClosingItBeforeTheEndEndsTheProgramWithNoLoginScreen)
{
    Form1* form = splash();
    for (int tick = 1; tick <= 7; ++tick)
        form->Timer1_Timer();
    form->close();
    test::settle();
    EXPECT_EQ(programEnds, 1);
    QTest::qWait(600);
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form2), nullptr);
    EXPECT_EQ(gui::loadedCount(), 0);
}

} // namespace
