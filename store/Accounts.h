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

// Gives the first row with that user name the new password's hash; other rows with the same
// name keep theirs. The outcome is told once the change is committed, before the connection
// closes.
void resetPassword(const std::string& userName, const std::string& newPassword,
                   const std::function<void(bool found)>& tell);

} // namespace store
