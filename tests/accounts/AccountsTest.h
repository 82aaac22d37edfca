// What the account screen tests share: accounts put straight into the records file, the three
// screens driven as a user drives them, and the boxes each of them shows.
#pragma once

#include "Boxes.h"
#include "ScreenTest.h"

#include "gui/Screens.h"

#include <QString>

#include <string>

namespace test {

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
    gui::Screen* logIn(const QString& userName, const QString& password);
    gui::Screen* signUp(const QString& userName, const QString& password, const QString& name = {});
    gui::Screen* reset(const QString& userName, const QString& newPassword, const QString& reentered = {});

    // The boxes shown so far, then forgets them.
    std::vector<Box> takeBoxes();
};

} // namespace test
