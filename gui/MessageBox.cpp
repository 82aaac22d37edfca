#include "gui/MessageBox.h"

#include "db/Error.h"
#include "gui/Log.h"
#include "store/ConnectionStrings.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>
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
    case BoxChoice::Yes:
        return box.addButton(QMessageBox::Yes);
    case BoxChoice::No:
        return box.addButton(QMessageBox::No);
    }
    return box.addButton(QMessageBox::Ok);
}

void writeToStandardError(const BoxQuestion& box)
{
    const QString firstParagraph = box.prompt.section(QStringLiteral("\n\n"), 0, 0);
    std::fprintf(stderr, "kestran: %s: %s\n", qUtf8Printable(box.title), qUtf8Printable(firstParagraph));
    std::fflush(stderr);
}

bool isPathLine(const QString& line)
{
    static const QRegularExpression path(QStringLiteral("^(/|[A-Za-z]:\\\\|\\\\\\\\)"));
    return path.match(line).hasMatch();
}

// A path too long for one line of the box, broken after a folder's separator only, each line as
// long as fits; a single folder name wider than that keeps a line of its own.
QStringList foldersInLines(const QString& path, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    QString line;
    qsizetype folderStart = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != u'/' && path[i] != u'\\')
            continue;
        const QString folder = path.mid(folderStart, i + 1 - folderStart);
        if (!line.isEmpty() && metrics.horizontalAdvance(line + folder) > width) {
            lines << line;
            line.clear();
        }
        line += folder;
        folderStart = i + 1;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Paths stand on lines of their own in a box (the records file as it is on this machine). Such a
// line is kept whole, so that it reads as one and copies exactly as shown: the text is made at
// least that wide. Only a path wider than the box can ever be is broken, between folders, never
// inside a folder's name as the box's own wrapping would (at a space or a hyphen, or between a
// drive and its first folder). Nothing is added that is not seen.
void keepPathsWhole(QMessageBox& box, const QString& prompt)
{
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!text)
        return;
    const QScreen* screen = box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The widest a box's text gets (Qt's message box caps a box at the screen's width less 480,
    // and 1000 pixels, on a small screen at the screen's width), less its icon and margins.
    const int screenWidth = screen->availableGeometry().width();
    const int widest = (screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000)) - 120;
    const QFontMetrics metrics(text->font());
    QStringList lines = prompt.split(u'\n');
    int pathWidth = 0;
    bool broken = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isPathLine(lines[i]))
            continue;
        const int width = metrics.horizontalAdvance(lines[i]);
        if (width <= widest) {
            pathWidth = std::max(pathWidth, width);
            continue;
        }
        const QStringList parts = foldersInLines(lines[i], metrics, widest);
        for (const QString& part : parts)
            pathWidth = std::max(pathWidth, std::min(metrics.horizontalAdvance(part), widest));
        lines.replace(i, parts.join(u'\n'));
        broken = true;
    }
    if (broken)
        box.setText(lines.join(u'\n'));
    // A row of its own under the text's column: the text is at least that wide, whether or not
    // the box wraps its other lines.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const int at = grid ? grid->indexOf(text) : -1;
    if (pathWidth == 0 || at < 0)
        return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    grid->addItem(new QSpacerItem(pathWidth + 2, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), column,
                  1, columns);
}

BoxChoice showWindow(const BoxQuestion& question)
{
    QMessageBox box(iconFor(question.kind), question.title, question.prompt, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // The text can be selected and copied on every desktop, not only where the style allows it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    keepPathsWhole(box, question.prompt);
    makeRoomForTitle(box);
    QList<QPushButton*> buttons;
    for (BoxChoice choice : question.choices)
        buttons << addButton(box, choice);
    const qsizetype no = question.choices.indexOf(BoxChoice::No);
    box.setDefaultButton(buttons.at(no < 0 ? 0 : no));
    box.setEscapeButton(buttons.last());

    windowsOpen() << &box;
    box.exec();
    windowsOpen().removeAll(&box);

    const qsizetype clicked = buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return clicked < 0 ? question.choices.last() : question.choices.at(clicked);
}

// What happened and what to do, by the kind of failure; the file follows.
const char* failureSentence(store::FailureKind kind)
{
    using store::FailureKind;
    switch (kind) {
    case FailureKind::MissingFile:
        return "The records file is missing. Ask the administrator to restore it from a backup, or to "
               "create it with the setup tool if the program is new on this computer.";
    case FailureKind::NoPermission:
        return "This computer's user account may not open the records file. Ask the administrator to "
               "allow it to read and change the file and its folder.";
    case FailureKind::CannotOpen:
        return "The records file cannot be opened. Ask the administrator to check the file and its "
               "folder.";
    case FailureKind::Unreachable:
    case FailureKind::AuthenticationRefused:
        break;
    case FailureKind::ReadOnly:
        return "The records file can be read but not changed. Nothing was saved; ask the administrator "
               "to make the file and its folder writable.";
    case FailureKind::Busy:
        return "Another copy of the program is using the records file. Wait a moment and try again; "
               "nothing was saved.";
    case FailureKind::DiskFull:
        return "The disk that holds the records file is full. Nothing was saved; ask the administrator "
               "to make room on it.";
    case FailureKind::Damaged:
        return "The records file is damaged. Nothing was changed; ask the administrator to restore the "
               "latest backup.";
    case FailureKind::MissingTable:
        return "A table is missing from the records file: the file is damaged or is not this "
               "program's. Nothing was changed; ask the administrator to restore the latest backup.";
    case FailureKind::MissingField:
        return "A field is missing from a table of the records file: the file is damaged or is not "
               "this program's. Nothing was changed; ask the administrator to restore the latest backup.";
    case FailureKind::UnknownField:
        return "The records file has no field of the name you typed. Nothing was changed; choose a "
               "field from the list and try again.";
    case FailureKind::Refused:
        return "The records file refused the change: it breaks one of the file's rules. Nothing was "
               "saved; check the entries and try again, or ask the administrator.";
    case FailureKind::TooLong:
        return "An entry is too long for the records file. Nothing was saved; shorten it and try again.";
    case FailureKind::OutOfMemory:
        return "The computer ran out of memory while working with the records file. Nothing was "
               "saved; close other programs and try again.";
    case FailureKind::IoError:
        return "The records file could not be read or written: its disk or network drive failed. Try "
               "again in a moment; if it happens again, ask the administrator to check the drive.";
    case FailureKind::PasswordLibrary:
        return "The program's password library failed, so the records file was not used. Close other "
               "programs and try again; if it happens again, ask the administrator.";
    case FailureKind::Other:
        break;
    }
    return "The program could not finish its work with the records file. Nothing was saved; tell the "
           "administrator what you were doing and the details below.";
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

// The same for records kept on a database server, where the file's words would send the
// administrator looking for a file; nothing where they hold for both.
const char* serverSentence(store::FailureKind kind)
{
    using store::FailureKind;
    switch (kind) {
    case FailureKind::Unreachable:
        return "The records server does not answer: it may be stopped, or the network to it down. "
               "Nothing was saved; try again in a moment, and if it happens again, ask the administrator "
               "to check the server.";
    case FailureKind::AuthenticationRefused:
        return "The records server did not accept this computer's log-in. Nothing was saved; ask the "
               "administrator to check this computer's account on the server.";
    case FailureKind::MissingFile:
        return "The records server has no records database of the name the settings give. Ask the "
               "administrator to check the settings, or to create the records with the setup tool.";
    case FailureKind::NoPermission:
        return "This computer's account on the records server may not do this. Nothing was saved; ask "
               "the administrator to grant it.";
    case FailureKind::Busy:
        return "Another computer is changing the same records on the server. Wait a moment and try "
               "again; nothing was saved.";
    case FailureKind::DiskFull:
        return "The disk of the records server is full. Nothing was saved; ask the administrator to "
               "make room on it.";
    case FailureKind::Refused:
        return "The records server refused the change: it breaks one of the records' rules (text with "
               "characters it cannot hold among them). Nothing was saved; check the entries and try again, "
               "or ask the administrator.";
    case FailureKind::MissingTable:
        return "A table is missing from the records on the server. Nothing was changed; ask the "
               "administrator to check them with kestran-admin check.";
    case FailureKind::MissingField:
        return "A field is missing from a table of the records on the server. Nothing was changed; ask "
               "the administrator to check them with kestran-admin check.";
    default:
        break;
    }
    return nullptr;
}

QString failureWords(store::FailureKind kind)
{
    if (const std::string server = store::recordsServer(); !server.empty()) {
        const char* sentence = serverSentence(kind);
        return QString::fromUtf8(sentence ? sentence : failureSentence(kind)) + "\n\nRecords server:\n" +
            QString::fromStdString(server);
    }
    const QString known = QString::fromStdString(store::recordsFileName());
    const QString here = QString::fromStdString(store::recordsFilePath().string());
    // The file on a line of its own as it is on this machine, so that it reads whole and copies
    // exactly as shown; after the name the user knows it by, where that is another (a Windows
    // path).
    const QString file =
        known == here ? "\n\nRecords file:\n" + here : "\n\nRecords file " + known + ", on this computer:\n" + here;
    return QString::fromUtf8(failureSentence(kind)) + file;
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
