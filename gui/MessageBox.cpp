#include "gui/MessageBox.h"

#include "db/Error.h"

#include <QApplication>
#include <QMessageBox>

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
