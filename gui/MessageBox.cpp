#include "gui/MessageBox.h"

#include "db/Error.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>

#include <cstdio>

namespace gui {

namespace {

BoxHandler& currentHandler()
{
    static BoxHandler handler;
    return handler;
}

int& unattendedDepth()
{
    static int depth = 0;
    return depth;
}

QList<QPointer<QMessageBox>>& windowsOpen()
{
    static QList<QPointer<QMessageBox>> open;
    return open;
}

QMessageBox::Icon iconFor(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Information:
        return QMessageBox::Information;
    case BoxKind::Warning:
        return QMessageBox::Warning;
    case BoxKind::Error:
        return QMessageBox::Critical;
    case BoxKind::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// How wide a title bar must be to show the whole title. Qt sizes a box for its prompt and gives
// the title only its width in the program's own face and 50 pixels more; window managers draw
// titles in a bold, often larger face beside a window icon and three buttons, so a short prompt
// cut "Record Saved" down to "R...". This allows for a bold face a quarter larger, four
// title-bar buttons of 24 pixels and a margin at each end.
int titleBarWidth(const QString& title)
{
    QFont face = QApplication::font();
    face.setBold(true);
    face.setPointSizeF(face.pointSizeF() * 1.25);
    return QFontMetrics(face).horizontalAdvance(title) + 4 * 24 + 2 * 16;
}

void makeRoomForTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // A row of its own under the buttons: the box is at least this wide, and nothing moves.
    grid->addItem(new QSpacerItem(titleBarWidth(box.windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QMessageBox::StandardButton buttonFor(BoxChoice choice)
{
    switch (choice) {
    case BoxChoice::Ok:
        break;
    case BoxChoice::Retry:
        return QMessageBox::Retry;
    case BoxChoice::Discard:
        return QMessageBox::Discard;
    case BoxChoice::Cancel:
        return QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

void writeToStandardError(const BoxQuestion& box)
{
    const QString firstParagraph = box.prompt.section(QStringLiteral("\n\n"), 0, 0);
    std::fprintf(stderr, "kestran: %s: %s\n", qUtf8Printable(box.title), qUtf8Printable(firstParagraph));
    std::fflush(stderr);
}

BoxChoice showWindow(const BoxQuestion& question)
{
    QMessageBox box(iconFor(question.kind), question.title, question.prompt, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    makeRoomForTitle(box);
    QList<QPushButton*> buttons;
    for (BoxChoice choice : question.choices)
        buttons << box.addButton(buttonFor(choice));
    box.setDefaultButton(buttons.first());
    box.setEscapeButton(buttons.last());

    windowsOpen() << &box;
    box.exec();
    windowsOpen().removeAll(&box);

    const qsizetype clicked = buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return clicked < 0 ? question.choices.last() : question.choices.at(clicked);
}

} // namespace

BoxChoice msgBox(const QString& prompt, BoxKind kind, const QString& title, const QList<BoxChoice>& choices)
{
    BoxQuestion question{prompt, kind, title.isEmpty() ? QGuiApplication::applicationDisplayName() : title,
                         choices.isEmpty() ? QList<BoxChoice>{BoxChoice::Ok} : choices};
    if (unattended()) {
        writeToStandardError(question);
        if (currentHandler())
            currentHandler()(question);
        return question.choices.last();
    }
    if (currentHandler())
        return currentHandler()(question);
    return showWindow(question);
}

QString failureText(const db::Error& error)
{
    return QString::fromUtf8(error.what());
}

void reportStoreFailure(const db::Error& error)
{
    msgBox("Error: " + failureText(error), BoxKind::Error, "Database Error");
}

BoxHandler setBoxHandler(BoxHandler handler)
{
    BoxHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

void setBoxHandler(const BoxNoter& noter)
{
    if (!noter) {
        setBoxHandler(BoxHandler());
        return;
    }
    setBoxHandler(BoxHandler([noter](const BoxQuestion& box) {
        noter(box.prompt, box.kind, box.title);
        return box.choices.last();
    }));
}

Unattended::Unattended()
{
    if (unattendedDepth()++ > 0)
        return;
    // Each closed box returns from its own event loop once control gets back there, answering
    // its last choice.
    for (const QPointer<QMessageBox>& box : windowsOpen()) {
        if (box)
            box->reject();
    }
}

Unattended::~Unattended()
{
    --unattendedDepth();
}

bool unattended()
{
    return unattendedDepth() > 0;
}

int openBoxes()
{
    return static_cast<int>(windowsOpen().size());
}

} // namespace gui
