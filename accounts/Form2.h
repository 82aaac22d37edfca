// The login screen: a user name and a password checked against the accounts; from here the user
// also reaches the sign-up and password reset screens.
#pragma once

#include "gui/Screens.h"

#include <memory>

namespace Ui {
class Form2;
}

class Form2 : public gui::Screen {
    Q_OBJECT
public:
    Form2();
    ~Form2() override;

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    // Empties the password box, as logging out does; the user name stays for the next log-in.
    void forgetPassword();

private:
    std::unique_ptr<Ui::Form2> ui;
};
