// The login screen: a user name and a password checked against the accounts; from here the user
// also reaches the sign-up and password reset screens.
#pragma once

#include "platform/ui/Screens.h"
#include "ui_Form2.h"

class Form2 : public ui::Screen {
    Q_OBJECT
public:
    Form2();

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

private:
    Ui::Form2 ui;
};
