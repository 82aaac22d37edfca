#include "gui/MessageBox.h"

#include "db/Error.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace gui {

namespace {

BoxHandler& currentHandler()
{
    static BoxHandler handler;
    return handler;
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

} // namespace

void msgBox(const QString& prompt, BoxKind kind, const QString& title)
{
    const QString shownTitle = title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
    if (currentHandler()) {
        currentHandler()(prompt, kind, shownTitle);
        return;
    }
    QMessageBox box(iconFor(kind), shownTitle, prompt, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    makeRoomForTitle(box);
    box.exec();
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

} // namespace gui
