// How the program ends when the system, not the user, asks it to: SIGTERM (a shutdown, `kill`),
// SIGINT (Ctrl+C in the terminal that started it), SIGHUP (that terminal gone), and the end of
// the desktop session. Each is handled as unloading every screen is: what the user typed and is
// not written yet is written, or why it could not be goes to standard error, and then the
// program ends. Nobody is asked anything, for there may be nobody there. Crashes are not ended
// here.
#pragma once

namespace shell {

// Once, at start-up, after the application object exists. A signal the program was started
// with ignored (nohup, a job in the background) stays ignored.
void handleShutdown();

// What the desktop session's request to save is answered with: every screen writes what is
// pending, and the program goes on until the session ends it.
void writePendingForSessionEnd();

} // namespace shell
