#include "db/Log.h"
#include "db/sqlite/Provider.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace db::sqlite {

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

// Called by SQLite, from any thread, and must not call SQLite itself, nor let anything out into
// SQLite's C frames. Its notices and warnings (a journal rolled back after a crash, say) show by
// default; its errors only as debug lines, since every failure the user meets already has its
// line.
void onSqliteLog(void*, int code, const char* message) noexcept
{
    try {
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
    } catch (...) {
        // No memory for the line: the failure itself still reaches the user and the log.
    }
}

} // namespace

bool startErrorLog()
{
    return sqlite3_config(SQLITE_CONFIG_LOG, &onSqliteLog, nullptr) == SQLITE_OK;
}

} // namespace db::sqlite
