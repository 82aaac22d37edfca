// Start-up: the program's application object, what the program sets once before its first
// screen, and the first screen itself.
#pragma once

#include <QApplication>

namespace shell {

// The application of the program and of its tests. Nothing a handler lets out escapes: any
// exception from the handling of an event (the store's failure, a lack of memory, anything else)
// is caught here, the user is told in a box that nothing was saved, the administrator on standard
// error, and the event loop goes on. A crash is reported before the program ends.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application title, the diagnostics, the font map, the pictures, and every screen in its
// slot.
void initApplication();

// Loads and shows the start-up screen; the event loop does the rest.
void start();

} // namespace shell
