// Every message the program gives the user goes through msgBox: modal, one OK button, a prompt,
// a kind and a title. Tests put a handler of their own in its place, so that a click can be
// followed by reading what the user would have been told, without a window to dismiss.
#pragma once

#include "store/Failure.h"

#include <QString>

#include <functional>

namespace db {
class Error;
}

namespace gui {

enum class BoxKind { Information, Warning, Error, None };

// A box without a title of its own shows the application title.
void msgBox(const QString& prompt, BoxKind kind, const QString& title = QString());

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

// Receives each box in place of the modal window (title already resolved); an empty handler
// brings the real window back. Returns the handler it replaced.
using BoxHandler = std::function<void(const QString& prompt, BoxKind kind, const QString& title)>;
BoxHandler setBoxHandler(BoxHandler handler);

} // namespace gui
