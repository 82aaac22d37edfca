#include "gui/MessageBox.h"

#include "db/Error.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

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
