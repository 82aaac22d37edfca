// The screen slots: loading, showing again, unloading, the close box, and the end of the program.
#include "ScreenTest.h"

#include "gui/MessageBox.h"
#include "gui/Screens.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>

namespace {

// A screen that counts its load steps and holds one entry box.
class Probe : public gui::Screen {
public:
    explicit Probe(gui::ScreenId id) : gui::Screen(id)
    {
        auto* first = new QLineEdit(this);
        first->setObjectName("Text1");
        ++built;
    }
    void Form_Load() override { ++loads; }

    static inline int built = 0;
    static inline int loads = 0;
};

class ScreenSlots : public test::ScreenTest {
protected:
    ScreenSlots()
    {
        Probe::built = Probe::loads = 0;
        for (auto id : {gui::ScreenId::Form5, gui::ScreenId::Form6})
            standIn(id, [id] { return new Probe(id); });
    }
};

TEST_F(ScreenSlots, ShowLoadsOnceAndShowAgainKeepsWhatWasTyped)
{
    gui::Screen* first = gui::show(gui::ScreenId::Form5);
    EXPECT_EQ(Probe::loads, 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(first->focusWidget(), first->findChild<QLineEdit*>("Text1"));
    first->findChild<QLineEdit*>("Text1")->setText("typed");

    gui::show(gui::ScreenId::Form6);
    gui::Screen* again = gui::show(gui::ScreenId::Form5);
    EXPECT_EQ(again, first) << "no second instance";
    EXPECT_EQ(Probe::loads, 2) << "one load for each of the two screens, none on showing again";
    EXPECT_EQ(again->findChild<QLineEdit*>("Text1")->text(), "typed");
    EXPECT_EQ(gui::loadedCount(), 2);
}

TEST_F(ScreenSlots, UnloadThenShowGivesAFreshScreen)
{
    QPointer<gui::Screen> first = gui::show(gui::ScreenId::Form5);
    first->findChild<QLineEdit*>("Text1")->setText("typed");
    gui::show(gui::ScreenId::Form6);

    gui::unload(gui::ScreenId::Form5);
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form5), nullptr);
    EXPECT_FALSE(first.isNull()) << "the instance lives on until control is back in the event loop";
    EXPECT_FALSE(first->isVisible());
    test::settle();
    EXPECT_TRUE(first.isNull());

    gui::Screen* fresh = gui::show(gui::ScreenId::Form5);
    EXPECT_EQ(Probe::built, 3);
    EXPECT_EQ(Probe::loads, 3);
    EXPECT_EQ(fresh->findChild<QLineEdit*>("Text1")->text(), "");
}

TEST_F(ScreenSlots, TheProgramEndsExactlyWhenTheLastScreenGoesWhicheverWay)
{
    gui::show(gui::ScreenId::Form5);
    gui::show(gui::ScreenId::Form6);

    gui::loadedScreen(gui::ScreenId::Form6)->close(); // the close box
    test::settle();
    EXPECT_EQ(programEnds, 0);
    EXPECT_EQ(gui::loadedCount(), 1);

    gui::unload(gui::ScreenId::Form5);
    EXPECT_EQ(programEnds, 0) << "not before the handler that unloaded it is done";
    test::settle();
    EXPECT_EQ(programEnds, 1);
}

TEST_F(ScreenSlots, AHandlerMayUnloadItsOwnScreenAndShowTheNext)
{
    gui::show(gui::ScreenId::Form5);
    gui::unload(gui::ScreenId::Form5);
    gui::show(gui::ScreenId::Form6);
    test::settle();
    EXPECT_EQ(programEnds, 0);
    EXPECT_NE(gui::loadedScreen(gui::ScreenId::Form6), nullptr);
}

TEST(MessageBoxTitle, ABoxWithoutATitleShowsTheApplicationTitle)
{
    test::BoxRecorder boxes;
    gui::msgBox("success", gui::BoxKind::None);
    gui::msgBox("Success", gui::BoxKind::Information, "Record Saved");
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0], test::box("success", gui::BoxKind::None, QApplication::applicationDisplayName()));
    EXPECT_FALSE(boxes.boxes()[0].title.isEmpty());
    EXPECT_EQ(boxes.boxes()[1], test::box("Success", gui::BoxKind::Information, "Record Saved"));
}

} // namespace
