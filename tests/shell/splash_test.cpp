// The splash screen: twenty ticks, the label under the title, and the hand-over to the login
// screen.
#include "Boxes.h"
#include "ScreenTest.h"

#include "gui/Screens.h"
#include "shell/Form1.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Each test starts from the fixture's own setup. Splash brings up a fresh Form1 every time it is
// called, including after unloadAllScreens.
class Splash : public test::ScreenTest {
protected:
    // Shows Form1 and returns it as its own type, so tests can call Timer1_Timer directly.
    Form1* splash()
    {
        gui::show(gui::ScreenId::Form1);
        return gui::loaded<Form1>(gui::ScreenId::Form1);
    }
};

// Each tick adds 5%: tick n shows "Loading...{5n}%". Tick 19 shows 95% and stays on the splash;
// tick 20 reaches 100% and hands over.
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
    // At 250 ms a tick, twenty ticks take about five seconds. That is why the timer-driven test
    // below waits up to 10000 ms.
    EXPECT_EQ(timer->interval(), 250);

    const std::map<int, QString> expected{{1, "Loading...5%"}, {2, "Loading...10%"}, {19, "Loading...95%"}};
    // The ticks are called directly with no event loop turning, so only these calls move the
    // splash on.
    for (int tick = 1; tick <= 19; ++tick) {
        form->Timer1_Timer();
        // The bar is never pushed past its maximum at any tick.
        EXPECT_LE(bar->value(), bar->maximum());
        if (expected.count(tick)) {
            EXPECT_EQ(label->text(), expected.at(tick)) << "tick " << tick;
        }
    }
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form2), nullptr);
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form1), form);

    // The twentieth tick is the one that stops the timer, unloads Form1 and shows Form2.
    form->Timer1_Timer();
    EXPECT_EQ(label->text(), "Loading...100%");
    EXPECT_EQ(bar->value(), 100);
    EXPECT_FALSE(timer->isActive()) << "no tick after the last";
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form1), nullptr);
    gui::Screen* login = gui::loadedScreen(gui::ScreenId::Form2);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->windowTitle(), "Form2");
    EXPECT_TRUE(login->isVisible());
    // Lets queued events run, so an end of the program posted by the hand-over would show in
    // programEnds.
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
    // After 7 ticks (35%) the splash is closed before it finishes.
    Form1* form = splash();
    for (int tick = 1; tick <= 7; ++tick)
        form->Timer1_Timer();
    form->close();
    test::settle();
    EXPECT_EQ(programEnds, 1);
    // 600 ms is more than two 250 ms intervals, so a timer still running would have ticked by now
    // and could have brought up the login screen.
    QTest::qWait(600);
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form2), nullptr);
    EXPECT_EQ(gui::loadedCount(), 0);
}

// Someone already at the desk goes on at once: a click anywhere on the splash, or a key.
TEST_F(Splash, AClickOrAKeyGoesOnToTheLoginScreenAtOnce)
{
    // Each entry pairs a description, used by SCOPED_TRACE, with an action aimed at a part of the
    // splash or at the form itself.
    const std::pair<const char*, std::function<void(Form1*)>> nudges[] = {
        {"a click on the picture",
         [](Form1* form) { QTest::mouseClick(form->findChild<QWidget*>("Image1"), Qt::LeftButton); }},
        {"a click on the title",
         [](Form1* form) { QTest::mouseClick(form->findChild<QWidget*>("Label1"), Qt::LeftButton); }},
        {"a click on the bar",
         [](Form1* form) { QTest::mouseClick(form->findChild<QWidget*>("ProgressBar1"), Qt::RightButton); }},
        {"the space bar", [](Form1* form) { QTest::keyClick(form, Qt::Key_Space); }},
        {"Escape", [](Form1* form) { QTest::keyClick(form, Qt::Key_Escape); }},
        {"a letter", [](Form1* form) { QTest::keyClick(form, Qt::Key_A); }},
    };
    for (const auto& [what, nudge] : nudges) {
        SCOPED_TRACE(what);
        Form1* form = splash();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(test::control<QTimer>(form, "Timer1")->interval(), 250) << "the splash's own time is kept";
        // One tick first, so the nudge arrives while the splash is running rather than before its
        // first tick.
        form->Timer1_Timer();
        nudge(form);
        EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form1), nullptr);
        gui::Screen* login = gui::loadedScreen(gui::ScreenId::Form2);
        ASSERT_NE(login, nullptr);
        EXPECT_TRUE(login->isVisible());
        test::settle();
        EXPECT_EQ(programEnds, 0);
        // Screens and the end count are reset, so each nudge starts with no screen loaded and
        // programEnds at zero.
        test::unloadAllScreens();
        programEnds = 0;
    }
}

// A modifier key alone is the start of a shortcut such as Alt+Tab, not a wish to go on.
TEST_F(Splash, AModifierKeyAloneLeavesItRunning)
{
    // Each modifier key is pressed and released with no other key.
    Form1* form = splash();
    for (Qt::Key key : {Qt::Key_Alt, Qt::Key_Shift, Qt::Key_Control})
        QTest::keyClick(form, key);
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form1), form);
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form2), nullptr);
    EXPECT_TRUE(test::control<QTimer>(form, "Timer1")->isActive());
}

// A records file that is not there or cannot be read is told as soon as the login screen is up,
// before a name and a password are typed for nothing; a good one is not mentioned.
TEST_F(Splash, TheLoginScreenSaysAtOnceWhenTheRecordsFileCannotBeUsed)
{
    namespace fs = std::filesystem;
    // The spoiled files fail in two ways: removed, giving MissingFile with "unable to open
    // database file", or replaced by 4096 'x' bytes, giving Damaged with "file is not a database".
    const struct {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        store::FailureKind kind;
        const char* description;
    } cases[] = {
        {"missing", [](const fs::path& file) { fs::remove(file); }, store::FailureKind::MissingFile,
         "unable to open database file"},
        {"not readable as records",
         [](const fs::path& file) { std::ofstream(file, std::ios::trunc) << std::string(4096, 'x'); },
         store::FailureKind::Damaged, "file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // Each case has its own records file, and the case spoils it before the splash starts.
        test::TempRecords spoilt;
        c.spoil(spoilt.file());
        // One tick on a new splash. The loop then ticks up to tick 20, stopping once Form1 is
        // gone, and looks Form1 up each time because the last tick unloads it.
        splash()->Timer1_Timer();
        for (int tick = 2; tick <= 20 && gui::loadedScreen(gui::ScreenId::Form1); ++tick)
            gui::loaded<Form1>(gui::ScreenId::Form1)->Timer1_Timer();
        gui::Screen* login = gui::loadedScreen(gui::ScreenId::Form2);
        ASSERT_NE(login, nullptr);
        // The box may come after the login screen is up, so the test waits for it for up to 5 s.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.boxes().empty(); }, 5000));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes().front(),
                  test::storeFailure("Error connecting to the database: ", c.kind, c.description, "Database Error"));
        // The name field is still empty: the problem is told before anything is typed.
        EXPECT_EQ(test::control<QLineEdit>(login, "Text1")->text(), "");
        test::unloadAllScreens();
    }

    // A good file: Return goes on at once, and two settles give any queued check time to post a
    // box that must not appear.
    boxes.clear();
    Form1* form = splash();
    QTest::keyClick(form, Qt::Key_Return);
    ASSERT_NE(gui::loadedScreen(gui::ScreenId::Form2), nullptr);
    test::settle();
    test::settle();
    EXPECT_TRUE(boxes.boxes().empty()) << "a good records file reported";
}

} // namespace
