#include "store/Accounts.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Recordset.h"
#include "store/ConnectionStrings.h"
#include "store/Password.h"

namespace store {

void logIn(const std::string& userName, const std::string& password, const std::function<void(bool accepted)>& tell)
{
    const db::ActionName action("log in");
    db::Connection connection;
    connection.ConnectionString = ConnectionStringPlain;
    connection.Open();
    // A static cursor reads every row at once, so no lock is held while the verdict is shown.
    db::Recordset rows;
    // User names match whatever their letter case, and only whole. SQLite's NOCASE comparison
    // stops at a NUL inside a text, so "x\0b" would find the account "x\0a"; lower() folds the
    // same ASCII letters and keeps the whole text.
    rows.Open("SELECT * FROM users WHERE lower(Username) = lower(?)", connection, db::adOpenStatic, db::adLockReadOnly,
              {userName});
    bool accepted = false;
    for (; !rows.Eof() && !accepted; rows.MoveNext())
        accepted = verifyPassword(db::toText(rows.Fields().Item("Password").Value), password);
    tell(accepted);
    rows.Close();
    connection.Close();
}

void signUp(const std::string& userName, const std::string& password)
{
    const db::ActionName action("sign up");
    const std::string hash = hashPassword(password);
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    db::Recordset users;
    users.Open(db::TableRows{"users", {}}, connection, db::adOpenKeyset, db::adLockOptimistic);
    users.AddNew();
    users.Fields().Item("username").Value = userName;
    users.Fields().Item("password").Value = hash;
    users.Update();
    users.Close();
    connection.Close();
}

void resetPassword(const std::string& userName, const std::string& newPassword,
                   const std::function<void(bool found)>& tell)
{
    const db::ActionName action("reset password");
    // Hashed before the write lock is taken: it is the slow part.
    const std::string hash = hashPassword(newPassword);
    db::Connection connection;
    connection.ConnectionString = ConnectionStringPlain;
    connection.Open();
    db::Recordset users;
    users.CursorType = db::adOpenKeyset;
    users.LockType = db::adLockOptimistic;
    // Read and write as one unit, so that no other copy of the program changes the row between.
    connection.BeginTrans();
    // Whole names, whatever their case, as the log-in matches them.
    users.Open(db::TableRows{"users", "lower(username) = lower(?)"}, connection, db::adOpenUnspecified,
               db::adLockUnspecified, {userName});
    const bool found = !users.Eof();
    if (found) {
        users.Fields().Item("password").Value = hash;
        users.Update();
    }
    // Committed before the user is told, so that no lock is held while the box shows.
    connection.CommitTrans();
    tell(found);
    users.Close();
    connection.Close();
}

} // namespace store
