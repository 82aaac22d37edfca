/*
 * Defines the store's log category and starts SQLite's error log, warning once when that start
 * comes too late.
 */
#include "db/Log.h"

#include "db/sqlite/Provider.h"

Q_LOGGING_CATEGORY(lcStore, "kestran.store", QtInfoMsg)

namespace db {

bool startErrorLog()
{
    const bool started = sqlite::startErrorLog();
    if (!started)
        qCWarning(lcStore, "SQLite's own error log is off: SQLite was already in use");
    return started;
}

} // namespace db
