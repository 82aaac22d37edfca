#include "gui/MessageBox.h"

#include "db/Error.h"
#include "gui/Log.h"
#include "store/ConnectionStrings.h"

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
    static const char* const kinds[] = {"information", "warning", "error", "no icon"};
    qCDebug(lcUi) << "box titled" << shownTitle << "with" << kinds[static_cast<int>(kind)];
    if (currentHandler()) {
        currentHandler()(prompt, kind, shownTitle);
        return;
    }
    QMessageBox box(iconFor(kind), shownTitle, prompt, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    makeRoomForTitle(box);
    box.exec();
}

QString failureWords(store::FailureKind kind)
{
    using store::FailureKind;
    const QString known = QString::fromStdString(store::recordsFileName());
    const QString here = QString::fromStdString(store::recordsFilePath().string());
    const QString file = known == here ? known : known + " (" + here + ")";
    switch (kind) {
    case FailureKind::MissingFile:
        return QString("The records file %1 is missing. Ask the administrator to restore it from a backup, or to "
                       "create it with the setup tool if the program is new on this computer.")
            .arg(file);
    case FailureKind::NoPermission:
        return QString("This computer's user account may not open the records file %1. Ask the administrator to "
                       "allow it to read and change the file and its folder.")
            .arg(file);
    case FailureKind::CannotOpen:
        return QString("The records file %1 cannot be opened. Ask the administrator to check the file and its "
                       "folder.")
            .arg(file);
    case FailureKind::ReadOnly:
        return QString("The records file %1 can be read but not changed. Nothing was saved; ask the administrator "
                       "to make the file and its folder writable.")
            .arg(file);
    case FailureKind::Busy:
        return QString("Another copy of the program is using the records file %1. Wait a moment and try again; "
                       "nothing was saved.")
            .arg(file);
    case FailureKind::DiskFull:
        return QString("The disk that holds the records file %1 is full. Nothing was saved; ask the administrator "
                       "to make room on it.")
            .arg(file);
    case FailureKind::Damaged:
        return QString("The records file %1 is damaged. Nothing was changed; ask the administrator to restore the "
                       "latest backup.")
            .arg(file);
    case FailureKind::MissingTable:
        return QString("A table is missing from the records file %1: the file is damaged or is not this "
                       "program's. Nothing was changed; ask the administrator to restore the latest backup.")
            .arg(file);
    case FailureKind::MissingField:
        return QString("A field is missing from a table of the records file %1: the file is damaged or is not "
                       "this program's. Nothing was changed; ask the administrator to restore the latest backup.")
            .arg(file);
    case FailureKind::UnknownField:
        return QString("The records file %1 has no field of the name you typed. Nothing was changed; choose a "
                       "field from the list and try again.")
            .arg(file);
    case FailureKind::Refused:
        return QString("The records file %1 refused the change: it breaks one of the file's rules. Nothing was "
                       "saved; check the entries and try again, or ask the administrator.")
            .arg(file);
    case FailureKind::TooLong:
        return QString("An entry is too long for the records file %1. Nothing was saved; shorten it and try again.")
            .arg(file);
    case FailureKind::OutOfMemory:
        return QString("The computer ran out of memory while working with the records file %1. Nothing was "
                       "saved; close other programs and try again.")
            .arg(file);
    case FailureKind::IoError:
        return QString("The records file %1 could not be read or written: its disk or network drive failed. Try "
                       "again in a moment; if it happens again, ask the administrator to check the drive.")
            .arg(file);
    case FailureKind::PasswordLibrary:
        return QString("The program's password library failed, so the records file %1 was not used. Close other "
                       "programs and try again; if it happens again, ask the administrator.")
            .arg(file);
    case FailureKind::Other:
        break;
    }
    return QString("The program could not finish its work with the records file %1. Nothing was saved; tell the "
                   "administrator what you were doing and the details below.")
        .arg(file);
}

QString failureText(const db::Error& error)
{
    const QString detail = QString::fromUtf8(error.what());
    const QString words = failureWords(store::failureKind(error));
    return detail.isEmpty() ? words : words + "\n\nDetails: " + detail;
}

void reportStoreFailure(const db::Error& error, const QString& prefix, const QString& title)
{
    store::logFailure(error);
    msgBox(prefix + failureText(error), BoxKind::Error, title);
}

void reportStoreFailure(const db::Error& error)
{
    reportStoreFailure(error, "Error: ", "Database Error");
}

BoxHandler setBoxHandler(BoxHandler handler)
{
    BoxHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

} // namespace gui
