// Every screen in the windows offices have: a 1600x900 desktop, 1366x768, 1280x1024, a display at
// 150 %, a large font alone, and windows too small to read the design in. Each screen shows its
// whole design at one scale (every control where the design puts it, at that scale), its texts
// whole in their boxes and at that scale, its picture painted at its size; or, where the design
// would be too small to read, it scrolls, and Tab brings every control into view.
//
// The display's scale and font dpi are the process's: a case of another setting runs in a copy
// of this program started with that setting.
#include "ScreenTest.h"
#include "TextFit.h"

#include "gui/Fonts.h"
#include "gui/Picture.h"
#include "gui/Screens.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using gui::ScreenId;

// What the display gives the program: its device pixel ratio and font dpi.
enum class Setting { Plain, At150, Font144 };

const char* nameOf(Setting setting)
{
    switch (setting) {
    case Setting::Plain:
        return "100 % at 96 dpi";
    case Setting::At150:
        return "QT_SCALE_FACTOR=1.5";
    case Setting::Font144:
        return "QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=144";
    }
    return "";
}

// The environment that gives the program that setting.
QProcessEnvironment environmentOf(Setting setting)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_SCALE_FACTOR", "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING", "QT_SCREEN_SCALE_FACTORS"})
        environment.remove(name);
    if (setting == Setting::At150)
        environment.insert("QT_SCALE_FACTOR", "1.5");
    if (setting == Setting::Font144) {
        environment.insert("QT_ENABLE_HIGHDPI_SCALING", "0");
        environment.insert("QT_FONT_DPI", "144");
    }
    environment.insert("KESTRAN_FIT_SETTING", nameOf(setting));
    return environment;
}

Setting processSetting()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen->devicePixelRatio() > 1.25)
        return Setting::At150;
    return screen->logicalDotsPerInchY() > 120 ? Setting::Font144 : Setting::Plain;
}

enum class Expect {
    AsDrawn, // the design's own positions, sizes and fonts
    Fits, // scaled to fill the window one way, nothing off it, no scroll bar
    Grows, // a larger font in a larger window: the design scaled up to fill it
    Scrolls, // at the smallest readable size, with scroll bars
};

struct Window {
    Setting setting;
    // The window's inside in device pixels (a maximized window: the display less the title bar).
    QSize device;
    Expect expect;
    const char* name;
};

void PrintTo(const Window& window, std::ostream* out)
{
    *out << window.name;
}

const Window windows[] = {
    {Setting::Plain, {1552, 880}, Expect::AsDrawn, "plain_1552x880"},
    {Setting::Plain, {1600, 881}, Expect::AsDrawn, "plain_1600x900_openbox"},
    {Setting::Plain, {1366, 749}, Expect::Fits, "plain_1366x768"},
    {Setting::Plain, {1280, 1005}, Expect::Fits, "plain_1280x1024"},
    {Setting::Plain, {1920, 1061}, Expect::AsDrawn, "plain_1920x1080"},
    {Setting::Plain, {1024, 749}, Expect::Scrolls, "plain_1024x768"},
    {Setting::Plain, {304, 201}, Expect::Scrolls, "plain_restored"},
    {Setting::At150, {1600, 876}, Expect::Fits, "at150_1600x900"},
    {Setting::At150, {1366, 744}, Expect::Fits, "at150_1366x768"},
    {Setting::At150, {1024, 744}, Expect::Scrolls, "at150_1024x768"},
    {Setting::Font144, {1600, 881}, Expect::Fits, "font144_1600x900"},
    {Setting::Font144, {1366, 749}, Expect::Fits, "font144_1366x768"},
    {Setting::Font144, {1920, 1061}, Expect::Grows, "font144_1920x1080"},
};

const std::pair<ScreenId, const char*> everyScreen[] = {
    {ScreenId::Form1, "Form1"},   {ScreenId::Form2, "Form2"},   {ScreenId::Form3, "Form3"},
    {ScreenId::Form4, "Form4"},   {ScreenId::Form5, "Form5"},   {ScreenId::Form6, "Form6"},
    {ScreenId::Form7, "Form7"},   {ScreenId::Form8, "Form8"},   {ScreenId::Form9, "Form9"},
    {ScreenId::Form10, "Form10"}, {ScreenId::Form11, "Form11"}, {ScreenId::Form12, "Form12"},
};

// A control as the design has it: its box, and the size of its text in the design's pixels (its
// points at 96 dpi), where its style sheet gives it a font.
struct Drawn {
    QRect box;
    double textPixels;
    // A grid's rows.
    int rowHeight;
};

// The screen built from its design alone, as its class builds it, without being shown.
std::map<QString, Drawn> designOf(ScreenId id)
{
    const gui::ScreenFactory factory = gui::registerScreen(id, {});
    gui::registerScreen(id, factory);
    const std::unique_ptr<gui::Screen> built(factory());
    gui::applyFontSizes(built.get());
    built->ensurePolished();
    std::map<QString, Drawn> design;
    for (const QWidget* control : built->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const auto* grid = qobject_cast<const QTableView*>(control);
        design[control->objectName()] = {control->geometry(), control->font().pointSizeF() * 96.0 / 72.0,
                                         grid ? grid->verticalHeader()->defaultSectionSize() : 0};
    }
    return design;
}

int scaled(int designPixels, double scale)
{
    return static_cast<int>(std::lround(designPixels * scale));
}

QRect scaled(const QRect& box, double scale)
{
    return QRect(QPoint(scaled(box.left(), scale), scaled(box.top(), scale)),
                 QPoint(scaled(box.left() + box.width(), scale) - 1, scaled(box.top() + box.height(), scale) - 1));
}

bool near(const QRect& shown, const QRect& expected)
{
    return std::abs(shown.left() - expected.left()) <= 1 && std::abs(shown.top() - expected.top()) <= 1 &&
        std::abs(shown.right() - expected.right()) <= 1 && std::abs(shown.bottom() - expected.bottom()) <= 1;
}

std::string text(const QRect& box)
{
    return std::to_string(box.x()) + "," + std::to_string(box.y()) + " " + std::to_string(box.width()) + "x" +
        std::to_string(box.height());
}

class EveryScreenIn : public test::ScreenTest, public ::testing::WithParamInterface<Window> {
protected:
    void SetUp() override
    {
        if (processSetting() != GetParam().setting) {
            ASSERT_FALSE(qEnvironmentVariableIsSet("KESTRAN_FIT_SETTING"))
                << "started with " << nameOf(GetParam().setting) << " but the display has " << nameOf(processSetting());
            runWithItsSetting();
            return;
        }
        // A student whose every value is longer than its heading and the row longer than the
        // list is wide: each column is as wide as its value needs, without room to spare.
        records.exec("INSERT INTO student (Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, "
                     "Duration, Address) VALUES ('Priya Venkataraman Sharma-Iyer', 'Rohan Venkataraman Sharma-Iyer', "
                     "'Meera Venkataraman Sharma-Iyer', 'Female (as registered)', '+91 98450 12345 / 080 2345 6789', "
                     "'priya.venkataraman@example.in', 'B.Sc. Computer Science (Hons)', 'Three years and six months', "
                     "'12, MG Road, Bengaluru 560001')");
    }

    // This case, in a copy of the program with the case's setting; its report goes with this one.
    void runWithItsSetting()
    {
        elsewhere_ = true;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess copy;
        copy.setProcessEnvironment(environmentOf(GetParam().setting));
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
        ASSERT_TRUE(copy.waitForFinished(300000)) << "the copy did not end";
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy.exitCode(), 0) << "the case failed with " << nameOf(GetParam().setting) << " (above)";
    }

    bool elsewhere_ = false;

    double ratio() const { return QGuiApplication::primaryScreen()->devicePixelRatio(); }

    // The window's inside in the toolkit's pixels.
    QSize window() const
    {
        return {static_cast<int>(std::lround(GetParam().device.width() / ratio())),
                static_cast<int>(std::lround(GetParam().device.height() / ratio()))};
    }

    // The screen, shown and then given the window of this case, as a window manager would.
    gui::Screen* showInWindow(ScreenId id)
    {
        gui::Screen* screen = gui::show(id);
        screen->setWindowState(Qt::WindowNoState);
        screen->resize(window());
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->size() == window(); }));
        // Focus moves, and the screen follows it, only in the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen));
        test::settle();
        return screen;
    }

    // The factor the whole screen should be shown at in this window.
    double expectedScale() const
    {
        const double fill = std::min(window().width() / 1552.0, window().height() / 825.0);
        switch (GetParam().expect) {
        case Expect::AsDrawn:
            return 1.0;
        case Expect::Fits:
        case Expect::Grows:
            return fill;
        case Expect::Scrolls:
            // Four fifths of the design's size on the display: no smaller.
            return 0.8 / ratio();
        }
        return 1.0;
    }
};

INSTANTIATE_TEST_SUITE_P(Windows, EveryScreenIn, ::testing::ValuesIn(windows),
                         [](const ::testing::TestParamInfo<Window>& info) { return std::string(info.param.name); });

TEST_P(EveryScreenIn, ShowsTheWholeDesignAtOneScaleWithEveryTextWhole)
{
    if (elsewhere_)
        return;
    const Expect expect = GetParam().expect;
    const double scale = expectedScale();
    if (expect == Expect::Grows) {
        ASSERT_GT(scale, 1.1);
    }
    for (const auto& [id, name] : everyScreen) {
        SCOPED_TRACE(name);
        const std::map<QString, Drawn> design = designOf(id);
        gui::Screen* screen = showInWindow(id);
        screen->grab(); // painted: each picture at its size, each control with its style sheet's font

        // Where the scroll bars, if any, took the design.
        const auto bars = screen->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly);
        bool scrolls = false;
        QPoint scrolled;
        for (const QScrollBar* bar : bars) {
            if (!bar->isVisibleTo(screen))
                continue;
            scrolls = true;
            (bar->orientation() == Qt::Horizontal ? scrolled.rx() : scrolled.ry()) = bar->value();
        }
        EXPECT_EQ(scrolls, expect == Expect::Scrolls) << "scroll bars offered";

        QRect extent;
        for (QWidget* control : screen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const auto drawn = design.find(control->objectName());
            if (drawn == design.end() || !control->isVisibleTo(screen))
                continue;
            const std::string what = control->objectName().toStdString();
            const QRect expected = scaled(drawn->second.box, scale).translated(-scrolled);
            EXPECT_TRUE(near(control->geometry(), expected))
                << what << " at " << text(control->geometry()) << ", the design scaled by " << scale << " is at "
                << text(expected);
            // What lies on the design (a band may start past its edge) lies in the window.
            const QRect onDesign = control->geometry() & scaled(QRect(0, 0, 1552, 825), scale).translated(-scrolled);
            const bool picture = qobject_cast<gui::Picture*>(control) != nullptr;
            if (!picture)
                extent = extent.united(onDesign.translated(scrolled));
            if (expect != Expect::Scrolls && !picture) {
                EXPECT_TRUE(screen->rect().contains(onDesign))
                    << what << " at " << text(control->geometry()) << " is not whole in the window of "
                    << window().width() << "x" << window().height();
            }
            // Text at the design's size scaled with its box: a little smaller where its box holds
            // no more, never larger. An entry's frame does not scale with it, and leaves its line less room.
            if (control->styleSheet().contains("pt")) {
                const double shown = control->font().pointSizeF() * control->logicalDpiY() / 72.0;
                const double wanted = drawn->second.textPixels * scale;
                const bool framed = qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control);
                EXPECT_TRUE(shown <= wanted * 1.005 && shown >= wanted * (framed ? 0.7 : 0.85))
                    << what << "'s text is " << shown << " pixels high where the design scaled has " << wanted;
            }
            if (const auto* picture = qobject_cast<gui::Picture*>(control)) {
                EXPECT_EQ(picture->shownPixmap().size(), (QSizeF(picture->size()) * ratio()).toSize())
                    << what << " not painted at its size";
            }
        }
        for (const QWidget* control : screen->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(screen))
                continue;
            const std::string runsOut = test::whatRunsOut(control);
            EXPECT_TRUE(runsOut.empty()) << control->objectName().toStdString() << " " << runsOut;
        }
        // A grid's headings and the values of its first row whole in their columns, the row as
        // tall as its text.
        for (const QTableView* grid : screen->findChildren<QTableView*>()) {
            const QHeaderView* headings = grid->horizontalHeader();
            for (int column = 0; column < headings->count(); ++column) {
                EXPECT_GE(headings->sectionSize(column), headings->sectionSizeHint(column))
                    << "the heading of column " << column << " is cut";
                EXPECT_GE(grid->columnWidth(column), grid->sizeHintForIndex(grid->model()->index(0, column)).width())
                    << "the value in column " << column << " is cut";
            }
            if (grid->model()->rowCount() > 0) {
                EXPECT_GE(grid->rowHeight(0), static_cast<const QAbstractItemView*>(grid)->sizeHintForRow(0))
                    << "the rows are lower than their text";
                EXPECT_NEAR(grid->rowHeight(0), design.at(grid->objectName()).rowHeight * scale, 1.0)
                    << "the rows are not the design's scaled";
            }
        }

        if (expect == Expect::Scrolls) {
            // The bars reach every control; Tab brings each control it stops at into view, whole.
            int across = screen->width();
            int down = screen->height();
            for (const QScrollBar* bar : bars) {
                if (bar->isVisibleTo(screen) && bar->orientation() == Qt::Horizontal)
                    down = bar->y();
                if (bar->isVisibleTo(screen) && bar->orientation() == Qt::Vertical)
                    across = bar->x();
            }
            const QRect view(0, 0, across, down);
            for (const QScrollBar* bar : bars) {
                const int reach = bar->maximum() + bar->pageStep();
                EXPECT_GE(reach, bar->orientation() == Qt::Horizontal ? extent.right() + 1 : extent.bottom() + 1);
            }
            // Round the tab chain from the control the screen starts in.
            std::vector<QWidget*> visited;
            for (QWidget* focus = QApplication::focusWidget(); focus && visited.size() < 40;
                 focus = QApplication::focusWidget()) {
                if (std::find(visited.begin(), visited.end(), focus) != visited.end())
                    break;
                visited.push_back(focus);
                QWidget* control = focus;
                while (control->parentWidget() != screen)
                    control = control->parentWidget();
                if (control->width() <= view.width() && control->height() <= view.height()) {
                    EXPECT_TRUE(view.contains(control->geometry()))
                        << control->objectName().toStdString() << " has the focus at " << text(control->geometry())
                        << ", outside the view " << text(view);
                }
                QTest::keyClick(focus, Qt::Key_Tab);
            }
            EXPECT_NE(visited.size(), 1U) << "Tab went nowhere";
        }
        test::unloadAllScreens();
    }
}

// A window too small for the design: the wheel anywhere on the screen scrolls it; the bars are
// named for a screen reader and stay out of the tab chain, which the screen follows by itself.
class SmallWindow : public test::ScreenTest {};

TEST_F(SmallWindow, TheWheelScrollsAScreenLargerThanItsWindow)
{
    gui::Screen* screen = gui::show(ScreenId::Form5);
    screen->setWindowState(Qt::WindowNoState);
    screen->resize(304, 201);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->size() == QSize(304, 201); }));
    test::settle();
    auto* down = test::control<QScrollBar>(screen, "ScreenScrollDown");
    auto* picture = test::control<gui::Picture>(screen, "Image1");
    ASSERT_TRUE(down && picture);
    ASSERT_TRUE(down->isVisibleTo(screen));
    down->setValue(0);
    const int top = picture->y();

    // What comes to the screen of a turn over its picture, which takes no wheel of its own.
    const QPointF at(20, 20);
    QWheelEvent wheel(at, screen->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(picture, &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    QCoreApplication::sendEvent(screen, &wheel);
    EXPECT_GT(down->value(), 0);
    EXPECT_LT(picture->y(), top);

    for (const char* name : {"ScreenScrollDown", "ScreenScrollAcross"}) {
        auto* bar = test::control<QScrollBar>(screen, name);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus) << name;
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name).isEmpty()) << name;
    }
}

} // namespace
