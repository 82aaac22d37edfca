#include "store/Failure.h"

#include "db/Error.h"
#include "db/Log.h"
#include "store/ConnectionStrings.h"
#include "store/Password.h"

#include <sqlite3.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace store {

namespace {

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

} // namespace

FailureKind failureKind(const db::Error& error)
{
    if (dynamic_cast<const PasswordError*>(&error))
        return FailureKind::PasswordLibrary;
    const int code = error.code();
    const int system = error.systemErrno();
    const std::string_view description = error.what();
    switch (code & 0xff) {
    case SQLITE_CANTOPEN:
        if (system == ENOENT || system == ENOTDIR)
            return FailureKind::MissingFile;
        if (system == EACCES || system == EPERM)
            return FailureKind::NoPermission;
        return FailureKind::CannotOpen;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return FailureKind::NoPermission;
    case SQLITE_READONLY:
        // Moved or deleted under a connection that still had it open: gone from its place.
        return code == SQLITE_READONLY_DBMOVED ? FailureKind::MissingFile : FailureKind::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
        return FailureKind::Busy;
    case SQLITE_FULL:
        return FailureKind::DiskFull;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FailureKind::Damaged;
    case SQLITE_NOMEM:
        return FailureKind::OutOfMemory;
    case SQLITE_IOERR:
        if (code == SQLITE_IOERR_NOMEM)
            return FailureKind::OutOfMemory;
        // A write refused by the file system: the file can be read, not changed.
        if (system == EACCES || system == EPERM || system == EROFS)
            return FailureKind::ReadOnly;
        if (system == ENOSPC || system == EDQUOT)
            return FailureKind::DiskFull;
        return FailureKind::IoError;
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
        return FailureKind::Refused;
    case SQLITE_TOOBIG:
        return FailureKind::TooLong;
    case SQLITE_ERROR:
        // SQLite gives a missing table or field no code of its own; its descriptions are fixed.
        if (startsWith(description, "no such table:"))
            return FailureKind::MissingTable;
        if (startsWith(description, "no such column:") ||
            description.find(" has no column named ") != std::string_view::npos)
            return error.quotesEntry() ? FailureKind::UnknownField : FailureKind::MissingField;
        return FailureKind::Other;
    default:
        return FailureKind::Other;
    }
}

std::string_view kindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::MissingFile:
        return "missing file";
    case FailureKind::NoPermission:
        return "no permission";
    case FailureKind::CannotOpen:
        return "cannot open";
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

void logFailure(const db::Error& error)
{
    const std::string action = error.action().empty() ? "an action on the records file" : error.action();
    std::string line = action + " failed: " + std::string(kindName(failureKind(error))) + "; file " +
        recordsFileName() + " (" + recordsFilePath().string() + "); SQLite code " + std::to_string(error.code());
    if (const int system = error.systemErrno())
        line += ", system error " + std::to_string(system) + " (" + std::generic_category().message(system) + ")";
    if (error.quotesEntry())
        line += "; the store's description is left out: it quotes what the user typed";
    else
        line += "; the store said: " + std::string(error.what());
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    qCWarning(lcStore, "%s", line.c_str());
}

} // namespace store
