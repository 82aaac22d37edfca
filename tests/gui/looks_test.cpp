// How every screen reads: its picture at the size it is shown.
#include "ScreenTest.h"

#include "gui/Picture.h"
#include "gui/Screens.h"

#include <QImageReader>
#include <QPixmap>

#include <ostream>
#include <string>

namespace {

using gui::ScreenId;

struct ScreenCase {
    ScreenId id;
    const char* name;
    // The background picture as the design states it: its control and pixel size.
    const char* picture;
    int statedWidth;
    int statedHeight;
};

const ScreenCase everyScreen[] = {
    {ScreenId::Form1, "Form1", "Image1", 626, 417},   {ScreenId::Form2, "Form2", "Image1", 1200, 800},
    {ScreenId::Form3, "Form3", "Image1", 1470, 980},  {ScreenId::Form4, "Form4", "Image1", 1000, 600},
    {ScreenId::Form5, "Form5", "Image1", 650, 407},   {ScreenId::Form6, "Form6", "Image1", 534, 200},
    {ScreenId::Form7, "Form7", "Image1", 612, 362},   {ScreenId::Form8, "Form8", "Image1", 6400, 4084},
    {ScreenId::Form9, "Form9", "Image1", 700, 450},   {ScreenId::Form10, "Form10", "Image2", 700, 450},
    {ScreenId::Form11, "Form11", "Image1", 701, 438},
};

void PrintTo(const ScreenCase& screen, std::ostream* out)
{
    *out << screen.name;
}

class EveryScreen : public test::ScreenTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    gui::Screen* openScreen() { return gui::show(GetParam().id); }
};

INSTANTIATE_TEST_SUITE_P(Screens, EveryScreen, ::testing::ValuesIn(everyScreen),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

TEST_P(EveryScreen, ShipsItsPictureNoLargerThanItsBoxInTheStatedProportions)
{
    gui::Screen* screen = openScreen();
    auto* picture = test::control<gui::Picture>(screen, GetParam().picture);
    ASSERT_NE(picture, nullptr);
    const QSize shipped = QImageReader(picture->source()).size();
    ASSERT_TRUE(shipped.isValid()) << picture->source().toStdString();

    EXPECT_LE(shipped.width(), picture->width());
    EXPECT_LE(shipped.height(), picture->height());
    const double stated = double(GetParam().statedWidth) / GetParam().statedHeight;
    EXPECT_NEAR(double(shipped.width()) / shipped.height(), stated, stated * 0.005)
        << shipped.width() << "x" << shipped.height();
}

TEST_P(EveryScreen, ScalesItsPictureOnceAndKeepsItForTheNextOpening)
{
    gui::Screen* screen = openScreen();
    screen->grab();
    auto* picture = test::control<gui::Picture>(screen, GetParam().picture);
    ASSERT_NE(picture, nullptr);
    const QPixmap first = picture->shownPixmap();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), picture->size());

    test::unloadAllScreens();
    screen = openScreen();
    screen->grab();
    picture = test::control<gui::Picture>(screen, GetParam().picture);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->shownPixmap().cacheKey(), first.cacheKey()) << "scaled again";
}

} // namespace
