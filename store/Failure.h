// What kind of trouble a store failure is, as the people who meet it tell troubles apart: the
// office worker by what to do next (wait, call the administrator, restore a backup), the
// administrator by its cause. The database layer tells the kind in words that hold for any
// provider; the store adds what only it knows (a field the user typed, the password library).
// The words for the user are the screens' (gui::failureText).
#pragma once

#include <string>
#include <string_view>

namespace db {
class Error;
}

namespace store {

enum class FailureKind {
    MissingFile, // the file (or the drive or folder it is on) is not there
    NoPermission, // this account may not open the file or its folder
    CannotOpen, // the file is there but cannot be opened for another reason
    Unreachable, // the server that keeps the records does not answer, or the connection was lost
    AuthenticationRefused, // the server did not accept this account's log-in
    ReadOnly, // the file can be read but not changed
    Busy, // another copy of the program holds the file
    DiskFull,
    Damaged,
    MissingTable, // a table the program needs is not in the file
    MissingField, // a field the program needs is not in its table
    UnknownField, // a field name the user typed is no field of the table
    Refused, // the file refused a value: one of its rules (a constraint, a trigger)
    TooLong, // an entry is longer than the file takes
    OutOfMemory,
    IoError, // the disk or network drive failed a read or a write
    PasswordLibrary, // the password hashing failed
    Other, // a failure of the program's own
};

FailureKind failureKind(const db::Error& error);

// The libpq connection string of the server the settings name, empty for a records file: where the
// failure words send the user and the administrator. It holds no password (the settings refuse
// one). Empty too when the settings cannot be read.
std::string recordsServer();

// A short name of the kind, for the administrator's line.
std::string_view kindName(FailureKind kind);

// The administrator's line on standard error for a failure the user is told of: the action, the
// kind, the file (or the server), the provider's code (where the provider gave one) and the
// system's error number, and the store's description unless it may quote what the user typed.
void logFailure(const db::Error& error);

} // namespace store
