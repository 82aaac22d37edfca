#include "gui/MessageBox.h"

#include "db/Error.h"
#include "gui/Log.h"
#include "store/ConnectionStrings.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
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

QPushButton* addButton(QMessageBox& box, BoxChoice choice)
{
    const auto worded = [&box](const QString& words, QMessageBox::ButtonRole role) {
        return box.addButton(words, role);
    };
    switch (choice) {
    case BoxChoice::Ok:
        break;
    case BoxChoice::Retry:
        return box.addButton(QMessageBox::Retry);
    case BoxChoice::Discard:
        return box.addButton(QMessageBox::Discard);
    case BoxChoice::Cancel:
        return box.addButton(QMessageBox::Cancel);
    case BoxChoice::Save:
        return worded(QMessageBox::tr("&Save"), QMessageBox::AcceptRole);
    case BoxChoice::ThrowAway:
        return worded(QMessageBox::tr("&Throw Away"), QMessageBox::DestructiveRole);
    case BoxChoice::Stay:
        return worded(QMessageBox::tr("Sta&y"), QMessageBox::RejectRole);
    case BoxChoice::PutBack:
        return worded(QMessageBox::tr("&Put Back"), QMessageBox::AcceptRole);
    case BoxChoice::NotNow:
        return worded(QMessageBox::tr("&Not Now"), QMessageBox::RejectRole);
    }
    return box.addButton(QMessageBox::Ok);
}

void writeToStandardError(const BoxQuestion& box)
{
    const QString firstParagraph = box.prompt.section(QStringLiteral("\n\n"), 0, 0);
    std::fprintf(stderr, "kestran: %s: %s\n", qUtf8Printable(box.title), qUtf8Printable(firstParagraph));
    std::fflush(stderr);
}

// A box would break a line between a drive's colon and the rest of the path ("D:" then
// "\Kestranwork\..."); a word joiner there keeps a Windows path on one line.
QString drivePathsWhole(QString text)
{
    static const QRegularExpression drive(QStringLiteral("\\b([A-Za-z]):(?=\\\\)"));
    return text.replace(drive, QStringLiteral("\\1:\u2060"));
}

BoxChoice showWindow(const BoxQuestion& question)
{
    QMessageBox box(iconFor(question.kind), question.title, drivePathsWhole(question.prompt), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    makeRoomForTitle(box);
    QList<QPushButton*> buttons;
    for (BoxChoice choice : question.choices)
        buttons << addButton(box, choice);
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
    static const char* const kinds[] = {"information", "warning", "error", "no icon"};
    qCDebug(lcUi) << "box titled" << question.title << "with" << kinds[static_cast<int>(kind)];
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
