// The log-in accounts in the users table: the log-in check, a new account, a new password.
// User names match whatever their letter case; passwords are verified against their hashes.
// Each action opens its own connection and closes it before it returns; a failure is a db::Error
// thrown after everything it opened has been let go.
#pragma once

#include <functional>
#include <string>

namespace store {

// Checks the pair against every row with that user name: accepted when one row's hash verifies.
// The verdict is told while the connection is still open, so that the user hears it (and reaches
// the menu) before the check ends.
void logIn(const std::string& userName, const std::string& password, const std::function<void(bool accepted)>& tell);

// Adds a row with the user name as given and the password's hash, unless an account has that
// user name already (whatever its letter case, as the log-in matches names): then nothing is
// written and the answer is false. A reset finds the first account of a name, so a second one
// could never be reached. Files made before this rule may hold two accounts of one name; both
// keep logging in.
bool signUp(const std::string& userName, const std::string& password);

// Reads the accounts as a log-in would, without looking for anyone: throws the failure a log-in
// would meet (a missing, unreadable or damaged records file, no accounts table), so that it can be
// told before anyone types a name and a password for nothing.
void checkAccountsReadable();

enum class ResetOutcome {
    Reset,
    UserNotFound,
    // The account is there, but the new password is empty: the log-in would refuse it for ever.
    NoNewPassword,
    // The account is there, but the re-entered password differs: the boxes are masked, so this
    // is the only guard against a typo that would lock the owner out.
    PasswordsDiffer,
};

// Gives the first row with that user name the new password's hash; other rows with the same
// name keep theirs. The user name is looked for first, so that someone who has no account is
// told so whatever the passwords; only then are the two passwords weighed, and nothing is
// written unless both are the same and not empty. The outcome is told once any change is
// committed, before the connection closes.
void resetPassword(const std::string& userName, const std::string& newPassword, const std::string& reentered,
                   const std::function<void(ResetOutcome)>& tell);

} // namespace store
