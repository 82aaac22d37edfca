// Every message the program gives the user goes through msgBox: modal, one OK button, a prompt,
// a kind and a title. Tests put a handler of their own in its place, so that a click can be
// followed by reading what the user would have been told, without a window to dismiss.
#pragma once

#include <QString>

#include <functional>

namespace db {
class Error;
}

namespace gui {

enum class BoxKind { Information, Warning, Error, None };

// A box without a title of its own shows the application title.
void msgBox(const QString& prompt, BoxKind kind, const QString& title = QString());

// The records file's own description of why it refused an action, as the user reads it.
QString failureText(const db::Error& error);

// How a screen without failure handling of its own tells the user that the records file
// refused an action: an error box carrying the store's description.
void reportStoreFailure(const db::Error& error);

// Receives each box in place of the modal window (title already resolved); an empty handler
// brings the real window back. Returns the handler it replaced.
using BoxHandler = std::function<void(const QString& prompt, BoxKind kind, const QString& title)>;
BoxHandler setBoxHandler(BoxHandler handler);

} // namespace gui
