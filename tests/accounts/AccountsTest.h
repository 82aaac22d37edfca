// What the account screen tests share: accounts put straight into the records file, the three
// screens driven as a user drives them, and the boxes each of them shows.
#pragma once

#include "ScreenTest.h"

#include "platform/ui/Screens.h"

#include <QString>

#include <string>

namespace test {

inline const Box loginAccepted = box("Login successful!", ui::BoxKind::Information, "Success");
inline const Box loginRefused = box("Invalid username or password.", ui::BoxKind::Error, "Login Failed");
inline const Box loginEmpty = box("Please enter both username and password.", ui::BoxKind::Warning, "Input Required");
inline const Box signUpSaved = box("Success", ui::BoxKind::Information, "Record Saved");
inline const Box signUpEmpty = box("All fields must be filled", ui::BoxKind::Warning, "Input Required");
inline const Box resetDone = box("Password has been reset successfully.", ui::BoxKind::Information, "Success");
inline const Box resetNotFound = box("User not found.", ui::BoxKind::Warning, "Error");

class AccountsTest : public ScreenTest {
protected:
    // A hash of the password, made once per test program: hashing is slow by design.
    static const std::string& hashOf(const std::string& password);
    // An account row as sign-up would write it; the name must hold no quote.
    void addAccount(const std::string& userName, const std::string& password);
    // Every account, oldest first: user name and stored password.
    Rows accounts() const;
    // Whether the bytes of the records file hold the text anywhere.
    bool fileHolds(const std::string& text) const;

    // Sets an entry box's text; short texts are typed key by key as a user would.
    static void enter(QWidget* screen, const char* name, const QString& text);
    static QString textOf(QWidget* screen, const char* name);

    // Shows the screen, fills its entries in the order given and clicks the button.
    ui::Screen* logIn(const QString& userName, const QString& password);
    ui::Screen* signUp(const QString& userName, const QString& password, const QString& name = {});
    ui::Screen* reset(const QString& userName, const QString& newPassword, const QString& reentered = {});

    // The boxes shown so far, then forgets them.
    std::vector<Box> takeBoxes();
    static void settle();
};

} // namespace test
