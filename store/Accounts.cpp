#include "store/Accounts.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Recordset.h"
#include "store/ConnectionStrings.h"
#include "store/History.h"
#include "store/Password.h"
#include "store/Schema.h"

namespace store {

namespace {

// User names match whatever their letter case, and only whole. SQLite's NOCASE comparison stops
// at a NUL inside a text, so "x\0b" would find the account "x\0a"; lower() folds the same ASCII
// letters and keeps the whole text.
constexpr const char* sameUserName = "lower(Username) = lower(?)";

// Every field of the accounts of one user name.
std::string accountsNamed()
{
    return "SELECT * FROM " + std::string(schema::usersTable) + " WHERE " + sameUserName;
}

// Whether an account of that name is on the records now.
bool nameTaken(db::Connection& connection, const std::string& userName)
{
    db::Recordset taken;
    taken.Open("SELECT 1 FROM " + std::string(schema::usersTable) + " WHERE " + sameUserName, connection,
               db::adOpenStatic, db::adLockReadOnly, {userName});
    return !taken.Eof();
}

} // namespace

void logIn(const std::string& userName, const std::string& password, const std::function<void(bool accepted)>& tell)
{
    const db::ActionName action("log in");
    db::Connection connection;
    connection.ConnectionString = ConnectionStringPlain;
    connection.Open();
    // A static cursor reads every row at once, so no lock is held while the verdict is shown.
    db::Recordset rows;
    rows.Open(accountsNamed(), connection, db::adOpenStatic, db::adLockReadOnly, {userName});
    bool accepted = false;
    for (; !rows.Eof() && !accepted; rows.MoveNext())
        accepted = verifyPassword(db::toText(rows.Fields().Item("Password").Value), password);
    tell(accepted);
    rows.Close();
    connection.Close();
}

void checkAccountsReadable()
{
    const db::ActionName action("open the records file");
    db::Connection connection;
    connection.ConnectionString = ConnectionStringPlain;
    connection.Open();
    db::Recordset rows;
    rows.Open("SELECT 1 FROM " + std::string(schema::usersTable) + " LIMIT 1", connection, db::adOpenStatic,
              db::adLockReadOnly);
    rows.Close();
    connection.Close();
}

bool signUp(const std::string& userName, const std::string& password)
{
    const db::ActionName action("sign up");
    // Hashed before the write lock is taken: it is the slow part.
    const std::string hash = hashPassword(password);
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    bool free = false;
    try {
        // The look-up and the new row as one unit, so that two copies of the program cannot both
        // find the name free and both add it.
        db::Transaction transaction(connection);
        db::Recordset taken;
        taken.Open("SELECT 1 FROM " + std::string(schema::usersTable) + " WHERE " + sameUserName, connection,
                   db::adOpenStatic, db::adLockReadOnly, {userName});
        free = taken.Eof();
        taken.Close();
        if (free) {
            db::Recordset users;
            users.Open(db::TableRows{std::string(schema::usersTable), {}}, connection, db::adOpenKeyset,
                       db::adLockOptimistic);
            users.AddNew();
            users.Fields().Item("username").Value = userName;
            users.Fields().Item("password").Value = hash;
            users.Update();
            users.Close();
            // The account's name alone: never its password's hash.
            Row account;
            account.fields.emplace_back("Username", userName);
            recordChange(connection,
                         {.action = "sign-up",
                          .table = schema::usersTable,
                          .userName = userName,
                          .newValue = encodeRow(account)},
                         utcNow());
        }
        transaction.commit();
    } catch (const db::Error& error) {
        // On a server two sign-ups of one name can both find it free; its unique index lets one
        // through and refuses the other, whose user is told the name is taken, as a moment later.
        if (error.kind() != db::ErrorKind::Refused || !nameTaken(connection, userName))
            throw;
        free = false;
    }
    connection.Close();
    return free;
}

void resetPassword(const std::string& userName, const std::string& newPassword, const std::string& reentered,
                   const std::function<void(ResetOutcome)>& tell)
{
    const db::ActionName action("reset password");
    // Reset when nothing refuses it.
    ResetOutcome verdict = ResetOutcome::Reset;
    if (newPassword.empty())
        verdict = ResetOutcome::NoNewPassword;
    else if (newPassword != reentered)
        verdict = ResetOutcome::PasswordsDiffer;
    // Hashed before the write lock is taken: it is the slow part.
    const std::string hash = verdict == ResetOutcome::Reset ? hashPassword(newPassword) : std::string();
    db::Connection connection;
    connection.ConnectionString = ConnectionStringPlain;
    connection.Open();
    db::Recordset users;
    users.CursorType = db::adOpenKeyset;
    users.LockType = db::adLockOptimistic;
    // Read and write as one unit, so that no other copy of the program changes the row between.
    db::Transaction transaction(connection);
    users.Open(db::TableRows{std::string(schema::usersTable), sameUserName}, connection, db::adOpenUnspecified,
               db::adLockUnspecified, {userName});
    const ResetOutcome outcome = users.Eof() ? ResetOutcome::UserNotFound : verdict;
    if (outcome == ResetOutcome::Reset) {
        users.Fields().Item("password").Value = hash;
        users.Update();
        // That the password was reset, and when, so that its owner is told at the next log-in:
        // neither the password nor its hash.
        recordChange(connection,
                     {.action = "reset",
                      .table = schema::usersTable,
                      .userName = db::toText(users.Fields().Item("Username").Value),
                      .field = "Password"},
                     utcNow());
    }
    // Committed before the user is told, so that no lock is held while the box shows.
    transaction.commit();
    tell(outcome);
    users.Close();
    connection.Close();
}

} // namespace store
