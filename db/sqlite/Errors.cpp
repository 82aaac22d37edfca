#include "db/sqlite/Errors.h"

#include <sqlite3.h>

#include <cerrno>

namespace db::sqlite {

namespace {

// The system's error number behind a failure with that extended code on the handle, or 0.
int systemErrnoOf(sqlite3* db, int code)
{
    // SQLite records the number only for these two; for any other code it is an old one.
    const int primary = code & 0xff;
    if (primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR)
        return 0;
    if (const int system = sqlite3_system_errno(db))
        return system;
    // A write that fails while a transaction commits is recorded only after the rollback has
    // made other system calls; the file keeps its own last number.
    int fileErrno = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &fileErrno) != SQLITE_OK)
        return 0;
    return fileErrno;
}

} // namespace

ErrorKind kindOf(int code, int system, std::string_view description) noexcept
{
    switch (code & 0xff) {
    case SQLITE_CANTOPEN:
        if (code == SQLITE_CANTOPEN_SYMLINK)
            return ErrorKind::LinkRefused;
        if (system == ENOENT || system == ENOTDIR)
            return ErrorKind::MissingFile;
        if (system == EACCES || system == EPERM)
            return ErrorKind::NoPermission;
        return ErrorKind::CannotOpen;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ErrorKind::NoPermission;
    case SQLITE_READONLY:
        // Moved or deleted under a connection that still had it open: gone from its place.
        return code == SQLITE_READONLY_DBMOVED ? ErrorKind::MissingFile : ErrorKind::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
        return ErrorKind::Busy;
    case SQLITE_FULL:
        return ErrorKind::DiskFull;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ErrorKind::Damaged;
    case SQLITE_NOMEM:
        return ErrorKind::OutOfMemory;
    case SQLITE_IOERR:
        if (code == SQLITE_IOERR_NOMEM)
            return ErrorKind::OutOfMemory;
        // A write refused by the file system: the file can be read, not changed.
        if (system == EACCES || system == EPERM || system == EROFS)
            return ErrorKind::ReadOnly;
        if (system == ENOSPC || system == EDQUOT)
            return ErrorKind::DiskFull;
        return ErrorKind::IoError;
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
        return ErrorKind::Refused;
    case SQLITE_TOOBIG:
        return ErrorKind::TooLong;
    case SQLITE_MISUSE:
    case SQLITE_RANGE:
        return ErrorKind::Misuse;
    case SQLITE_ERROR:
        // SQLite gives a missing table or field no code of its own; its descriptions are fixed.
        if (description.starts_with("no such table:"))
            return ErrorKind::MissingTable;
        if (description.starts_with("no such column:") ||
            description.find(" has no column named ") != std::string_view::npos)
            return ErrorKind::MissingField;
        return ErrorKind::Other;
    default:
        return ErrorKind::Other;
    }
}

void throwLastError(sqlite3* db, int rc)
{
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    throw Error(message ? message : "unknown error", code, db ? systemErrnoOf(db, code) : 0);
}

} // namespace db::sqlite
