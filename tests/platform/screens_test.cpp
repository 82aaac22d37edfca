// The screen slots: loading, showing again, unloading, the close box, and the end of the program.
#include "ScreenTest.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/Screens.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>

namespace {

// A screen that counts its load steps and holds one entry box.
class Probe : public ui::Screen {
public:
    // Each construction adds one to built. Comparing built with the number of show calls tells
    // whether show made a new instance or reused the loaded one.
    explicit Probe(ui::ScreenId id) : ui::Screen(id)
    {
        // The entry box is a child of the screen, so it goes with the screen when Qt deletes it.
        // The tests find it by the object name Text1.
        auto* first = new QLineEdit(this);
        first->setObjectName("Text1");
        ++built;
    }
    // Counts load events apart from construction, so a screen shown again can be checked for not
    // loading a second time.
    void Form_Load() override { ++loads; }

    // Static counters are shared by every Probe and outlive each test.
    static inline int built = 0;
    static inline int loads = 0;
};

class ScreenSlots : public test::ScreenTest {
protected:
    ScreenSlots()
    {
        // Zeroed before every test, otherwise counts such as loads == 2 would include screens
        // built by earlier tests.
        Probe::built = Probe::loads = 0;
        // Each factory captures its own id by value, so Form5 and Form6 each get a Probe built
        // with the matching id.
        for (auto id : {ui::ScreenId::Form5, ui::ScreenId::Form6})
            ui::registerScreen(id, [id] { return new Probe(id); });
    }
    static void settle()
    {
        // Carries out queued deletions now, so a test can see an unloaded screen actually
        // destroyed without running a full event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Then runs the other pending events, which the program-end checks wait for before reading
        // programEnds.
        QCoreApplication::processEvents();
    }
};

TEST_F(ScreenSlots, ShowLoadsOnceAndShowAgainKeepsWhatWasTyped)
{
    ui::Screen* first = ui::show(ui::ScreenId::Form5);
    EXPECT_EQ(Probe::loads, 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(first->focusWidget(), first->findChild<QLineEdit*>("Text1"));
    first->findChild<QLineEdit*>("Text1")->setText("typed");

    // Showing another screen between the two shows of Form5 checks that switching away neither
    // unloads nor rebuilds it.
    ui::show(ui::ScreenId::Form6);
    ui::Screen* again = ui::show(ui::ScreenId::Form5);
    EXPECT_EQ(again, first) << "no second instance";
    EXPECT_EQ(Probe::loads, 2) << "one load for each of the two screens, none on showing again";
    EXPECT_EQ(again->findChild<QLineEdit*>("Text1")->text(), "typed");
    EXPECT_EQ(ui::loadedCount(), 2);
}

TEST_F(ScreenSlots, UnloadThenShowGivesAFreshScreen)
{
    // A QPointer becomes null when its object is destroyed, so the deferred deletion can be
    // observed without touching a dangling pointer.
    QPointer<ui::Screen> first = ui::show(ui::ScreenId::Form5);
    first->findChild<QLineEdit*>("Text1")->setText("typed");
    ui::show(ui::ScreenId::Form6);

    ui::unload(ui::ScreenId::Form5);
    EXPECT_EQ(ui::loadedScreen(ui::ScreenId::Form5), nullptr);
    EXPECT_FALSE(first.isNull()) << "the instance lives on until control is back in the event loop";
    EXPECT_FALSE(first->isVisible());
    settle();
    EXPECT_TRUE(first.isNull());

    ui::Screen* fresh = ui::show(ui::ScreenId::Form5);
    // Three constructions: Form5, Form6, then Form5 again after its unload. Each construction had
    // exactly one load.
    EXPECT_EQ(Probe::built, 3);
    EXPECT_EQ(Probe::loads, 3);
    EXPECT_EQ(fresh->findChild<QLineEdit*>("Text1")->text(), "");
}

TEST_F(ScreenSlots, TheProgramEndsExactlyWhenTheLastScreenGoesWhicheverWay)
{
    ui::show(ui::ScreenId::Form5);
    ui::show(ui::ScreenId::Form6);

    // With Form6 closed after settle, one screen is still loaded, so the program must not end.
    ui::loadedScreen(ui::ScreenId::Form6)->close(); // the close box
    settle();
    EXPECT_EQ(programEnds, 0);
    EXPECT_EQ(ui::loadedCount(), 1);

    ui::unload(ui::ScreenId::Form5);
    EXPECT_EQ(programEnds, 0) << "not before the handler that unloaded it is done";
    settle();
    EXPECT_EQ(programEnds, 1);
}

TEST_F(ScreenSlots, AHandlerMayUnloadItsOwnScreenAndShowTheNext)
{
    // Between this unload and the next show no screen is loaded. Because settle runs only after
    // Form6 is shown, the end must be decided in the event loop, not the moment the count reaches
    // zero.
    ui::show(ui::ScreenId::Form5);
    ui::unload(ui::ScreenId::Form5);
    ui::show(ui::ScreenId::Form6);
    settle();
    EXPECT_EQ(programEnds, 0);
    EXPECT_NE(ui::loadedScreen(ui::ScreenId::Form6), nullptr);
}

TEST(MessageBoxTitle, ABoxWithoutATitleShowsTheApplicationTitle)
{
    test::BoxRecorder boxes;
    ui::msgBox("success", ui::BoxKind::None);
    ui::msgBox("Success", ui::BoxKind::Information, "Record Saved");
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0], test::box("success", ui::BoxKind::None, QApplication::applicationDisplayName()));
    EXPECT_FALSE(boxes.boxes()[0].title.isEmpty());
    EXPECT_EQ(boxes.boxes()[1], test::box("Success", ui::BoxKind::Information, "Record Saved"));
}

} // namespace
