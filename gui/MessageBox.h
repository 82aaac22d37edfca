// Every message the program gives the user goes through msgBox: modal, a prompt, a kind, a title
// and one OK button, or a few choices where the user has to decide. Tests put a handler of their
// own in its place, so that a click can be followed by reading what the user would have been
// told (and answering it), without a window to dismiss.
#pragma once

#include "store/Failure.h"

#include <QList>
#include <QString>

#include <functional>

namespace db {
class Error;
}

namespace gui {

enum class BoxKind { Information, Warning, Error, None };

enum class BoxChoice {
    Ok,
    Retry,
    Discard,
    Cancel,
    // Worded for the question of what becomes of changes typed and not saved: "Save",
    // "Throw Away", "Stay"; and of changes kept from the last run: "Put Back", "Not Now".
    Save,
    ThrowAway,
    Stay,
    PutBack,
    NotNow,
    // A question whose Yes does what the user may not want (saves a second record of one person):
    // No is the default, so that Enter or a key held down answers it with nothing done.
    Yes,
    No,
};

// A box without a title of its own shows the application title. The answer is the choice the
// user clicked; a box closed without one (Escape, its close box, or nobody there to answer)
// answers its last choice, so the last one listed must be the one that loses nothing.
BoxChoice msgBox(const QString& prompt, BoxKind kind, const QString& title = QString(),
                 const QList<BoxChoice>& choices = {BoxChoice::Ok});

// Every store failure reaches the user through these: in one or two short sentences what
// happened, to which file (as the user knows it, and where it is on this machine) and what to do,
// by the kind of failure.
QString failureWords(store::FailureKind kind);

// The words for the failure, then the store's own description as a detail line for the
// administrator.
QString failureText(const db::Error& error);

// Tells the user that the records file refused an action: an error box, its prompt the screen's
// own beginning followed by failureText; and tells the administrator on standard error.
void reportStoreFailure(const db::Error& error, const QString& prefix, const QString& title);
// The same for a screen without failure handling of its own: "Error: ", titled "Database Error".
void reportStoreFailure(const db::Error& error);

// A box as msgBox was asked for it (title already resolved).
struct BoxQuestion {
    QString prompt;
    BoxKind kind;
    QString title;
    QList<BoxChoice> choices;
};

// Receives each box in place of the modal window and answers it; an empty handler brings the
// real window back. Returns the handler it replaced.
using BoxHandler = std::function<BoxChoice(const BoxQuestion& box)>;
BoxHandler setBoxHandler(BoxHandler handler);
// A handler that only notes each box; every box is answered with its last choice.
using BoxNoter = std::function<void(const QString& prompt, BoxKind kind, const QString& title)>;
void setBoxHandler(const BoxNoter& noter);

// While one of these lives nobody can answer a box: the system is ending the program, or the
// desktop session is being saved. Each box is then written to standard error instead (its title
// and first paragraph only: what the user typed goes after a blank line and stays private) and
// answered with its last choice; a box open when the first of these begins is closed the same way.
class Unattended {
public:
    Unattended();
    ~Unattended();
    Unattended(const Unattended&) = delete;
    Unattended& operator=(const Unattended&) = delete;
};
bool unattended();

// Boxes whose window is open right now (each one waits in an event loop of its own).
int openBoxes();

} // namespace gui
