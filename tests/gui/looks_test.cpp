// How every screen reads: its picture at the size it is shown, every text whole in its box,
// Enter on the focused button, each entry named by its label for a screen reader, and message
// boxes wide enough for their titles.
#include "ScreenTest.h"
#include "TextFit.h"

#include "db/DataSource.h"
#include "db/Error.h"
#include "store/ConnectionStrings.h"

#include "gui/MessageBox.h"
#include "gui/Picture.h"
#include "gui/Screens.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <sqlite3.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    {ScreenId::Form11, "Form11", "Image1", 701, 438}, {ScreenId::Form12, "Form12", "Image1", 612, 362},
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

TEST_P(EveryScreen, ShowsEveryTextWholeInItsBox)
{
    gui::Screen* screen = openScreen();
    screen->grab(); // polished: each control has the font of its style sheet
    for (const QWidget* control : screen->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(screen))
            continue;
        const std::string runsOut = test::whatRunsOut(control);
        EXPECT_TRUE(runsOut.empty()) << control->objectName().toStdString() << " " << runsOut;
    }
}

// How much ink a text leaves in a face: a heavier weight leaves more.
int inkOf(const QString& text, const QFont& font)
{
    const QSize size = QFontMetrics(font).size(0, text) + QSize(8, 8);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.drawText(QRect(QPoint(4, 4), size), Qt::AlignLeft | Qt::AlignTop, text);
    }
    int ink = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x)
            ink += qAlpha(line[x]);
    }
    return ink;
}

class Headings : public test::ScreenTest {};

TEST_F(Headings, TheBandedHeadingsAreDrawnInTheirSemiboldWeight)
{
    for (ScreenId id : {ScreenId::Form7, ScreenId::Form8, ScreenId::Form12}) {
        gui::Screen* screen = gui::show(id);
        auto* heading = test::control<QLabel>(screen, "Label1");
        ASSERT_NE(heading, nullptr);
        heading->ensurePolished();
        ASSERT_EQ(heading->font().weight(), QFont::DemiBold);
        QFont regular = heading->font();
        regular.setWeight(QFont::Normal);
        EXPECT_GT(inkOf(heading->text(), heading->font()), 1.1 * inkOf(heading->text(), regular))
            << "Form" << static_cast<int>(id) << " heading drawn no heavier than the regular weight";
    }
}

TEST_P(EveryScreen, EnterPressesTheFocusedButtonAndNoButtonIsTheDefault)
{
    std::vector<QString> buttons;
    for (const QPushButton* button : openScreen()->findChildren<QPushButton*>())
        buttons.push_back(button->objectName());

    for (const QString& name : buttons) {
        // A button's click may unload the screen (Back) or bring up another (the menu).
        gui::Screen* screen = openScreen();
        auto* button = screen->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isDefault()) << name.toStdString();
        button->setFocus();
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(clicks.count(), 1) << name.toStdString() << " did not take Enter";
        test::settle();
    }
}

TEST_P(EveryScreen, EnterInAnEntryBoxPressesNothing)
{
    gui::Screen* screen = openScreen();
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> clicks;
    for (QPushButton* button : screen->findChildren<QPushButton*>())
        clicks.emplace_back(button->objectName(), std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
    for (QLineEdit* entry : screen->findChildren<QLineEdit*>()) {
        if (qobject_cast<QComboBox*>(entry->parent()))
            continue;
        entry->setText("1");
        entry->setFocus();
        QTest::keyClick(entry, Qt::Key_Return);
        QTest::keyClick(entry, Qt::Key_Enter);
    }
    for (const auto& [name, spy] : clicks)
        EXPECT_EQ(spy->count(), 0) << name.toStdString();
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_P(EveryScreen, NamesEveryEntryForAScreenReader)
{
    gui::Screen* screen = openScreen();
    std::vector<QWidget*> entries;
    for (QLineEdit* entry : screen->findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(entry->parent()))
            entries.push_back(entry);
    for (QComboBox* combo : screen->findChildren<QComboBox*>())
        entries.push_back(combo);
    for (QWidget* entry : entries) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(entry);
        ASSERT_NE(reader, nullptr);
        EXPECT_FALSE(reader->text(QAccessible::Name).isEmpty()) << entry->objectName().toStdString();
    }
}

// Each entry and the label beside it, as the screens show them.
struct Named {
    ScreenId id;
    const char* entry;
    const char* name;
    bool password;
};

void PrintTo(const Named& entry, std::ostream* out)
{
    *out << "Form" << static_cast<int>(entry.id) << " " << entry.entry << " \"" << entry.name << '"';
}

class EntryNames : public test::ScreenTest, public ::testing::WithParamInterface<Named> {};

const Named namedEntries[] = {
    {ScreenId::Form2, "Text1", "Username", false},        {ScreenId::Form2, "Text2", "Password", true},
    {ScreenId::Form11, "Text4", "Name", false},           {ScreenId::Form11, "Text1", "Username", false},
    {ScreenId::Form11, "Text2", "Password", true},        {ScreenId::Form3, "Text1", "Username", false},
    {ScreenId::Form3, "Text2", "New Password", true},     {ScreenId::Form3, "Text3", "Re-enter New Password", true},
    {ScreenId::Form5, "Text1", "Full Name", false},       {ScreenId::Form5, "Text2", "Father Name", false},
    {ScreenId::Form5, "Text3", "Mother Name", false},     {ScreenId::Form5, "Combo1", "Gender", false},
    {ScreenId::Form5, "Text4", "Mobile No.", false},      {ScreenId::Form5, "Text5", "Email ID.", false},
    {ScreenId::Form5, "Text6", "Course", false},          {ScreenId::Form5, "Text7", "Duration(Year)", false},
    {ScreenId::Form5, "Text8", "Address", false},         {ScreenId::Form6, "Text1", "Enter ID", false},
    {ScreenId::Form6, "Combo1", "Field Name.", false},    {ScreenId::Form6, "Text2", "New Data", false},
    {ScreenId::Form8, "Text1", "Full Name", false},       {ScreenId::Form8, "Combo1", "Gender", false},
    {ScreenId::Form8, "Text2", "Mobile No.", false},      {ScreenId::Form8, "Text3", "Email ID.", false},
    {ScreenId::Form8, "Text4", "Field Name", false},      {ScreenId::Form8, "Text5", "Expreience", false},
    {ScreenId::Form8, "Text7", "Address", false},         {ScreenId::Form9, "Text1", "ID. of Student", false},
    {ScreenId::Form10, "Text1", "ID. of Teacher", false},
};

INSTANTIATE_TEST_SUITE_P(Entries, EntryNames, ::testing::ValuesIn(namedEntries),
                         [](const ::testing::TestParamInfo<Named>& info) {
                             return test::caseName(info.index, std::string(info.param.entry) + "_" + info.param.name);
                         });

TEST_P(EntryNames, AScreenReaderNamesTheEntryByItsLabel)
{
    gui::Screen* screen = gui::show(GetParam().id);
    auto* entry = test::control<QWidget>(screen, GetParam().entry);
    ASSERT_NE(entry, nullptr);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(entry);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(entry->accessibleName(), GetParam().name);
    // An editable combo box reports what it holds as its name on Linux, and its label through
    // the relation below; what is typed goes into the entry inside it, which a screen reader
    // meets with the focus and must name by the label too. Every other entry is named outright.
    const auto* combo = qobject_cast<QComboBox*>(entry);
    if (!combo || !combo->isEditable()) {
        EXPECT_EQ(reader->text(QAccessible::Name), GetParam().name);
    } else {
        QAccessibleInterface* typedInto = QAccessible::queryAccessibleInterface(combo->lineEdit());
        ASSERT_NE(typedInto, nullptr);
        EXPECT_EQ(typedInto->text(QAccessible::Name), GetParam().name);
        if (QAccessibleInterface* focus = reader->focusChild()) {
            EXPECT_EQ(focus->text(QAccessible::Name), GetParam().name);
        }
    }
    EXPECT_EQ(reader->state().passwordEdit, GetParam().password);

    // The label that reads so on the screen is the one a screen reader finds labelling it.
    const QLabel* beside = nullptr;
    for (const auto& [other, relation] : reader->relations(QAccessible::Label))
        if (auto* label = qobject_cast<QLabel*>(other->object()))
            beside = label;
    ASSERT_NE(beside, nullptr) << "no label is tied to " << GetParam().entry;
    EXPECT_TRUE(beside->text().trimmed().startsWith(GetParam().name)) << beside->text().toStdString();
}

// The real box, as the program shows it, taken from the screen once it is up.
struct ShownBox {
    QString title;
    int width = 0;
};

ShownBox showRealBox(const QString& prompt, gui::BoxKind kind, const QString& title)
{
    ShownBox shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        shown = {box->windowTitle(), box->width()};
        box->accept();
    });
    poll.start(10);
    gui::msgBox(prompt, kind, title);
    return shown;
}

// The room a title bar needs: the title in a bold face a quarter larger than the program's, as
// window managers draw it, beside a window icon and three buttons.
int titleRoom(const QString& title)
{
    QFont face = QApplication::font();
    face.setBold(true);
    face.setPointSizeF(face.pointSizeF() * 1.25);
    return QFontMetrics(face).horizontalAdvance(title) + 4 * 24;
}

TEST(MessageBoxWidth, EveryBoxIsWideEnoughForItsWholeTitle)
{
    struct Case {
        const char* prompt;
        gui::BoxKind kind;
        const char* title;
    };
    for (const Case& c : {Case{"Success", gui::BoxKind::Information, "Record Saved"},
                          Case{"All fields must be filled", gui::BoxKind::Warning, "Input Required"},
                          Case{"Please complete all fields.", gui::BoxKind::Warning, "Input Error"},
                          Case{"success", gui::BoxKind::None, ""}, Case{"x", gui::BoxKind::Error, "Database Error"}}) {
        const ShownBox shown = showRealBox(c.prompt, c.kind, c.title);
        const QString title = *c.title ? QString(c.title) : QApplication::applicationDisplayName();
        EXPECT_EQ(shown.title, title);
        EXPECT_GE(shown.width, titleRoom(title)) << c.title;
    }
}

// The box's text as the box lays it out: its lines, each as shown, at the width it has.
QStringList shownLines(const QLabel* text)
{
    QStringList lines;
    for (const QString& paragraph : text->text().split(u'\n')) {
        QTextLayout layout(paragraph, text->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(text->contentsRect().width());
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}

// A real box about the records file, looked at while it is up.
void withRecordsFailureBox(const std::function<void(QMessageBox*, QLabel*, const QString& prompt)>& look)
{
    const QString prompt = "Error connecting to the database: " +
        gui::failureText(db::Error("unable to open database file", SQLITE_CANTOPEN, ENOENT));
    bool looked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        look(box, box->findChild<QLabel*>("qt_msgbox_label"), prompt);
        looked = true;
        box->accept();
    });
    poll.start(10);
    gui::msgBox(prompt, gui::BoxKind::Error, "Database Error");
    EXPECT_TRUE(looked);
}

// The records file in a box is a line of its own as it is on this machine, shown whole, and what
// is copied from the box is what it shows: no character is hidden in it.
TEST(PathsInBoxes, TheRecordsFileIsShownWholeAndCopiesExactly)
{
    test::TempRecords records;
    const QString here = QString::fromStdString(records.file().string());
    withRecordsFailureBox([&](QMessageBox*, QLabel* text, const QString& prompt) {
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text().toStdString(), prompt.toStdString()) << "the box shows more than it was given";
        EXPECT_TRUE(shownLines(text).contains(here)) << shownLines(text).join(" | ").toStdString();
        for (const QString& path : {here, QStringLiteral("D:\\Kestranwork\\kestran.mdb")}) {
            const qsizetype at = text->text().indexOf(path);
            ASSERT_GE(at, 0) << path.toStdString();
            text->setSelection(static_cast<int>(at), static_cast<int>(path.size()));
            QApplication::clipboard()->clear();
            QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text().toStdString(), path.toStdString());
        }
    });
}

// A path wider than any box is broken between folders only: never at a space or a hyphen inside
// a folder's name, as the box's own wrapping would.
TEST(PathsInBoxes, APathWiderThanTheBoxBreaksOnlyBetweenFolders)
{
    test::TempRecords records;
    QString root = QString::fromStdString(records.mountRoot().string());
    for (const char* folder :
         {"Office records - North wing", "Term two-2026 shared staff folder", "Admissions and enrolment - do not move",
          "Copy kept by the school secretary", "Second copy - please leave here"})
        root += QString("/") + folder;
    // Put back by the records' end.
    db::setMountRoot(root.toStdString());
    const QString here = QString::fromStdString(store::recordsFilePath().string());
    withRecordsFailureBox([&](QMessageBox* box, QLabel* text, const QString&) {
        ASSERT_NE(text, nullptr);
        ASSERT_GT(QFontMetrics(text->font()).horizontalAdvance(here), box->width()) << "the path fits the box";
        const QString shown = shownLines(text).join(u'\n');
        const qsizetype from = shown.indexOf("on this computer:\n") + 18;
        const QString path = shown.mid(from, shown.indexOf("\n\nDetails") - from);
        EXPECT_EQ(QString(path).remove(u'\n'), here) << "the whole path is not shown";
        for (qsizetype at = path.indexOf(u'\n'); at >= 0; at = path.indexOf(u'\n', at + 1))
            EXPECT_EQ(path[at - 1], u'/') << "a line break inside a folder's name: " << path.toStdString();
        EXPECT_GE(path.count(u'\n'), 1);
    });
}

// The main menu's eighth button, the list of all teachers: the seven buttons of the design stay
// where they were drawn, and the new one sits under the left-hand column, as wide as its buttons
// and spaced as they are, on the picture, in the same style, and last in the tab order.
TEST(MainMenu, TheSevenButtonsStayWhereDrawnAndTheTeacherListFitsUnderTheLeftColumn)
{
    test::TempRecords records;
    const gui::ScreenFactory factory = gui::registerScreen(ScreenId::Form4, {});
    gui::registerScreen(ScreenId::Form4, factory);
    const std::unique_ptr<gui::Screen> menu(factory());
    // The design's twips, 15 to a pixel.
    const std::pair<const char*, QRect> drawn[] = {
        {"Command2", {2280, 6120, 7935, 855}},  {"Command1", {2280, 7440, 7935, 855}},
        {"Command3", {2280, 8640, 7935, 855}},  {"Command4", {2280, 9840, 7935, 975}},
        {"Command6", {12600, 6840, 7935, 855}}, {"Command7", {12600, 8160, 7935, 855}},
        {"Command8", {12600, 9480, 7935, 855}},
    };
    for (const auto& [name, twips] : drawn) {
        auto* button = menu->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->geometry(), QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15))
            << name;
    }

    auto* teachers = menu->findChild<QPushButton*>("Command9");
    ASSERT_NE(teachers, nullptr);
    EXPECT_EQ(teachers->text(), "All Teacher Record");
    EXPECT_EQ(teachers->accessibleName(), "All Teacher Record");
    const QRect above = menu->findChild<QPushButton*>("Command4")->geometry();
    const QRect box = teachers->geometry();
    EXPECT_EQ(box.left(), above.left());
    EXPECT_EQ(box.width(), above.width());
    EXPECT_EQ(box.height(), 855 / 15);
    const int gap = box.top() - above.bottom() - 1;
    EXPECT_GE(gap, 15) << "as far from the button above as the column's buttons are";
    EXPECT_LE(gap, 25);
    EXPECT_TRUE(test::control<QWidget>(menu.get(), "Image1")->geometry().contains(box)) << "off the picture";
    for (QPushButton* other : menu->findChildren<QPushButton*>()) {
        if (other != teachers) {
            EXPECT_FALSE(other->geometry().intersects(box)) << other->objectName().toStdString();
        }
    }
    const QString style = teachers->styleSheet();
    EXPECT_TRUE(style.contains("font: bold 20.25pt \"Microsoft YaHei\"; background-color: rgb("))
        << style.toStdString();
    EXPECT_EQ(style.section("background-color", 0, 0),
              menu->findChild<QPushButton*>("Command4")->styleSheet().section("background-color", 0, 0));

    // Tab goes through the design's order, then to the new button, then round.
    QStringList order;
    QWidget* at = menu->findChild<QPushButton*>("Command1");
    for (int i = 0; i < 8; ++i) {
        order << at->objectName();
        do
            at = at->nextInFocusChain();
        while (!(at->focusPolicy() & Qt::TabFocus));
    }
    EXPECT_EQ(
        order,
        (QStringList{"Command1", "Command2", "Command3", "Command4", "Command6", "Command7", "Command8", "Command9"}));
    EXPECT_EQ(at->objectName(), "Command1");
}

} // namespace
