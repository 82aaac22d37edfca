// The screen slots: loading, showing again, unloading, the close box, and the end of the program.
#include "ScreenTest.h"

#include "gui/MessageBox.h"
#include "gui/Screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace {

// A screen that counts its load steps and holds one entry box.
class Probe : public gui::Screen {
public:
    // Each construction bumps built and gives the screen one entry named Text1, so a test can tell
    // a fresh instance from a kept one by what Text1 holds and by the count.
    explicit Probe(gui::ScreenId id) : gui::Screen(id)
    {
        auto* first = new QLineEdit(this);
        first->setObjectName("Text1");
        ++built;
    }
    // Counts load steps only; the first test expects show to call it once per instance built, not
    // each time a kept screen is shown again.
    void Form_Load() override { ++loads; }

    // Static, so the counts are shared by every Probe of either id; the fixture sets both back to
    // zero before each test.
    static inline int built = 0;
    static inline int loads = 0;
};

class ScreenSlots : public test::ScreenTest {
protected:
    // Zeroes the counters, then has Form5 and Form6 built as Probes for the whole test, so the
    // slots' counts are not mixed with what the real screens do.
    ScreenSlots()
    {
        Probe::built = Probe::loads = 0;
        // id is captured by value, so each factory builds a Probe of its own id.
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
    // Form5, Form6, then Form5 again gives two loads, not three: the third show finds Form5 still
    // loaded.
    EXPECT_EQ(Probe::loads, 2) << "one load for each of the two screens, none on showing again";
    EXPECT_EQ(again->findChild<QLineEdit*>("Text1")->text(), "typed");
    EXPECT_EQ(gui::loadedCount(), 2);
}

TEST_F(ScreenSlots, UnloadThenShowGivesAFreshScreen)
{
    QPointer<gui::Screen> first = gui::show(gui::ScreenId::Form5);
    first->findChild<QLineEdit*>("Text1")->setText("typed");
    gui::show(gui::ScreenId::Form6);

    // Unloading empties the slot and hides the screen at once; the instance is deleted only when
    // the event loop runs, which settle lets happen.
    gui::unload(gui::ScreenId::Form5);
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form5), nullptr);
    EXPECT_FALSE(first.isNull()) << "the instance lives on until control is back in the event loop";
    EXPECT_FALSE(first->isVisible());
    test::settle();
    EXPECT_TRUE(first.isNull());

    gui::Screen* fresh = gui::show(gui::ScreenId::Form5);
    // Three built: Form5, Form6 and the fresh Form5 after the unload.
    EXPECT_EQ(Probe::built, 3);
    EXPECT_EQ(Probe::loads, 3);
    EXPECT_EQ(fresh->findChild<QLineEdit*>("Text1")->text(), "");
}

TEST_F(ScreenSlots, TheProgramEndsExactlyWhenTheLastScreenGoesWhicheverWay)
{
    gui::show(gui::ScreenId::Form5);
    gui::show(gui::ScreenId::Form6);

    // The close box unloads the same way unload does: after settle one screen is left, and the
    // program goes on because Form5 is still loaded.
    gui::loadedScreen(gui::ScreenId::Form6)->close(); // the close box
    test::settle();
    EXPECT_EQ(programEnds, 0);
    EXPECT_EQ(gui::loadedCount(), 1);

    gui::unload(gui::ScreenId::Form5);
    // The end is decided in the event loop, not inside unload, so a handler that unloads the last
    // screen can still show another (next test).
    EXPECT_EQ(programEnds, 0) << "not before the handler that unloaded it is done";
    test::settle();
    EXPECT_EQ(programEnds, 1);
}

TEST_F(ScreenSlots, AHandlerMayUnloadItsOwnScreenAndShowTheNext)
{
    gui::show(gui::ScreenId::Form5);
    // Form5 was the only screen; showing Form6 before the event loop runs keeps the program from
    // ending.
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

using gui::BoxChoice;
// The last choice, Cancel, is what closing the box answers; the first, Retry, is the real box's
// default button.
const QList<BoxChoice> retryDiscardCancel{BoxChoice::Retry, BoxChoice::Discard, BoxChoice::Cancel};

TEST(MessageBoxChoices, TheUsersAnswerComesBackAndClosingTheBoxAnswersItsLastChoice)
{
    test::BoxRecorder boxes;
    EXPECT_EQ(gui::msgBox("Saved", gui::BoxKind::Information, "Done"), BoxChoice::Ok);
    // With no answer set, the recorder answers with the last choice: Ok for the lone Ok, Cancel
    // for the three.
    EXPECT_EQ(gui::msgBox("Busy", gui::BoxKind::Error, "Not Saved", retryDiscardCancel), BoxChoice::Cancel);
    boxes.answer = [](const test::Box&) { return BoxChoice::Retry; };
    EXPECT_EQ(gui::msgBox("Busy", gui::BoxKind::Error, "Not Saved", retryDiscardCancel), BoxChoice::Retry);
    ASSERT_EQ(boxes.boxes().size(), 3u);
    EXPECT_EQ(boxes.boxes()[0].choices, QList<BoxChoice>{BoxChoice::Ok});
    EXPECT_EQ(boxes.boxes()[2].choices, retryDiscardCancel);

    // The real window: a click on a button, then the box closed by the system.
    const gui::BoxHandler recorder = gui::setBoxHandler(gui::BoxHandler());
    // msgBox blocks in the box's own loop, so the click is queued first and runs once the real box
    // is up; the handler taken out just above is put back at the end.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(gui::openBoxes(), 1);
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Retry));
        box->button(QMessageBox::Discard)->click();
    });
    EXPECT_EQ(gui::msgBox("Busy", gui::BoxKind::Error, "Not Saved", retryDiscardCancel), BoxChoice::Discard);
    std::optional<gui::Unattended> ending;
    // Going unattended while the real box is up closes it, and msgBox returns Cancel, the last of
    // the three choices.
    QTimer::singleShot(0, [&ending] { ending.emplace(); });
    EXPECT_EQ(gui::msgBox("Busy", gui::BoxKind::Error, "Not Saved", retryDiscardCancel), BoxChoice::Cancel);
    EXPECT_EQ(gui::openBoxes(), 0);
    gui::setBoxHandler(recorder);
}

TEST(MessageBoxChoices, WhileNobodyCanAnswerBoxesGoToStandardErrorWithoutWhatWasTyped)
{
    test::BoxRecorder boxes;
    boxes.answer = [](const test::Box&) { return BoxChoice::Retry; };
    testing::internal::CaptureStderr();
    {
        gui::Unattended ending;
        EXPECT_TRUE(gui::unattended());
        // Though the recorder would answer Retry, nobody is there, so Cancel comes back; the
        // message is written only up to its blank line, which keeps "You typed: Secret" off
        // standard error.
        EXPECT_EQ(gui::msgBox("Your change to student 7 was not saved.\nThe file is busy.\n\nYou typed: Secret",
                              gui::BoxKind::Error, "Record Not Saved", retryDiscardCancel),
                  BoxChoice::Cancel)
            << "nobody there to choose";
    }
    // Unattended lasts as long as its object: leaving the block ends it.
    EXPECT_FALSE(gui::unattended());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kestran: Record Not Saved: Your change to student 7 was not saved.\nThe file is busy.\n");
    EXPECT_EQ(boxes.boxes().size(), 1u) << "the box still goes through the one function";
}

} // namespace
