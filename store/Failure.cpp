/*
 * Sorts a db::Error into a FailureKind, names each kind in a few words, and builds the one line
 * that logFailure writes for the administrator. Most database kinds map one to one, and the store
 * adds its own cases: a password library error and a field name the user typed. logFailure reads
 * the settings for a server, and without one it names the records file.
 */
#include "store/Failure.h"

#include "db/Error.h"
#include "db/Log.h"
#include "db/Settings.h"
#include "store/ConnectionStrings.h"
#include "store/Password.h"

#include <string>
#include <system_error>

namespace store {

FailureKind failureKind(const db::Error& error)
{
    // A PasswordError is sorted by its type before its database kind is looked at.
    if (dynamic_cast<const PasswordError*>(&error))
        return FailureKind::PasswordLibrary;
    switch (error.kind()) {
    case db::ErrorKind::MissingFile:
        return FailureKind::MissingFile;
    case db::ErrorKind::NoPermission:
        return FailureKind::NoPermission;
    case db::ErrorKind::Unreachable:
        return FailureKind::Unreachable;
    case db::ErrorKind::AuthenticationRefused:
        return FailureKind::AuthenticationRefused;
    // A refused link is told to the user as a file that cannot be opened.
    case db::ErrorKind::CannotOpen:
    case db::ErrorKind::LinkRefused:
        return FailureKind::CannotOpen;
    case db::ErrorKind::ReadOnly:
        return FailureKind::ReadOnly;
    case db::ErrorKind::Busy:
        return FailureKind::Busy;
    case db::ErrorKind::DiskFull:
        return FailureKind::DiskFull;
    case db::ErrorKind::Damaged:
        return FailureKind::Damaged;
    case db::ErrorKind::MissingTable:
        return FailureKind::MissingTable;
    case db::ErrorKind::MissingField:
        // A name that is none of the table's fields as the program knows them is the user's.
        return error.quotesEntry() ? FailureKind::UnknownField : FailureKind::MissingField;
    case db::ErrorKind::Refused:
        return FailureKind::Refused;
    case db::ErrorKind::TooLong:
        return FailureKind::TooLong;
    case db::ErrorKind::OutOfMemory:
        return FailureKind::OutOfMemory;
    case db::ErrorKind::IoError:
        return FailureKind::IoError;
    // These, and any value outside the listed ones, end as Other.
    case db::ErrorKind::Misuse:
    case db::ErrorKind::Other:
        break;
    }
    return FailureKind::Other;
}

// The final return covers Other and any value the switch does not list.
std::string_view kindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::MissingFile:
        return "missing file";
    case FailureKind::NoPermission:
        return "no permission";
    case FailureKind::CannotOpen:
        return "cannot open";
    case FailureKind::Unreachable:
        return "server unreachable";
    case FailureKind::AuthenticationRefused:
        return "authentication refused";
    case FailureKind::ReadOnly:
        return "read-only";
    case FailureKind::Busy:
        return "busy";
    case FailureKind::DiskFull:
        return "disk full";
    case FailureKind::Damaged:
        return "damaged";
    case FailureKind::MissingTable:
        return "missing table";
    case FailureKind::MissingField:
        return "missing field";
    case FailureKind::UnknownField:
        return "unknown field typed";
    case FailureKind::Refused:
        return "value refused";
    case FailureKind::TooLong:
        return "entry too long";
    case FailureKind::OutOfMemory:
        return "out of memory";
    case FailureKind::IoError:
        return "I/O error";
    case FailureKind::PasswordLibrary:
        return "password hashing failed";
    case FailureKind::Other:
        break;
    }
    return "program failure";
}

// When the settings cannot be read, this gives an empty text, the same as it gives for a records
// file.
std::string recordsServer()
{
    try {
        return db::settings().server;
    } catch (const db::SettingsError&) {
        return {};
    }
}

void logFailure(const db::Error& error)
{
    // An error raised outside any named action is told as an action on the records file.
    const std::string action = error.action().empty() ? "an action on the records file" : error.action();
    const std::string server = recordsServer();
    std::string line = action + " failed: " + std::string(kindName(failureKind(error))) +
        (server.empty() ? "; file " + recordsFileName() + " (" + recordsFilePath().string() + ")"
                        : "; server " + server);
    // Each part is added only when the error carries it; a code, state or errno that is zero or
    // empty is left out.
    if (const int code = error.code())
        line += "; SQLite code " + std::to_string(code);
    if (!error.sqlState().empty())
        line += "; SQLSTATE " + error.sqlState();
    if (const int system = error.systemErrno())
        line += ", system error " + std::to_string(system) + " (" + std::generic_category().message(system) + ")";
    if (error.quotesEntry())
        line += "; the store's description is left out: it quotes what the user typed";
    else
        line += "; the store said: " + std::string(error.what());
    // Line breaks from the action or from the store's text become spaces, so each failure stays on
    // one log line.
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    // Logged as a warning in the store's category.
    qCWarning(lcStore, "%s", line.c_str());
}

} // namespace store
