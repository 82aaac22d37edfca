#include "db/Log.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

Q_LOGGING_CATEGORY(lcStore, "kestran.store", QtInfoMsg)

namespace db {

namespace {

// SQLite's log quotes the statement that failed ("... in \"<sql>\"", "statement aborts at 7:
// [<sql>] ..."). Values never are in a statement here, but the update's field name is, as typed;
// and a statement that could not be prepared is named in its message ("no such column: <name>").
std::string withoutStatement(int code, std::string_view message)
{
    if ((code & 0xff) == SQLITE_ERROR)
        return "(left out: it may quote what the user typed)";
    std::string text(message);
    if (const auto in = text.find(" in \""); in != std::string::npos)
        text.erase(in);
    if (const auto open = text.find(": ["); open != std::string::npos) {
        if (const auto close = text.find("] ", open); close != std::string::npos)
            text.erase(open + 2, close - open);
    }
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// Called by SQLite, from any thread, and must not call SQLite itself. Its notices and warnings
// (a journal rolled back after a crash, say) show by default; its errors only as debug lines,
// since every failure the user meets already has its line.
void onSqliteLog(void*, int code, const char* message)
{
    const std::string text = withoutStatement(code, message ? message : "");
    switch (code & 0xff) {
    case SQLITE_NOTICE:
        qCInfo(lcStore, "SQLite notice %d: %s", code, text.c_str());
        break;
    case SQLITE_WARNING:
        qCWarning(lcStore, "SQLite warning %d: %s", code, text.c_str());
        break;
    default:
        qCDebug(lcStore, "SQLite error %d: %s", code, text.c_str());
        break;
    }
}

} // namespace

bool startErrorLog()
{
    const bool started = sqlite3_config(SQLITE_CONFIG_LOG, &onSqliteLog, nullptr) == SQLITE_OK;
    if (!started)
        qCWarning(lcStore, "SQLite's own error log is off: SQLite was already in use");
    return started;
}

} // namespace db
