// Diagnostics of the records file for the administrator, on standard error (the program writes
// no log file of its own). Qt's logging categories, so that the standard QT_LOGGING_RULES turns
// lines on and off: warnings and information show by default, debug lines only when asked for
// ("kestran.*.debug=true"). No password, hash or entry text is ever written.
#pragma once

#include <QLoggingCategory>

// "kestran.store": the store's failures, one line each, and SQLite's own error log.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace db {

// Sends SQLite's own error log to the store's category. SQLite takes it only before its first
// use; false when it is too late.
bool startErrorLog();

} // namespace db
