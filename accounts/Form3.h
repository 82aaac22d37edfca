// The password reset screen: gives the account with the user name typed a new password.
#pragma once

#include "platform/ui/Screens.h"
#include "ui_Form3.h"

class Form3 : public ui::Screen {
    Q_OBJECT
public:
    Form3();

    void Command1_Click();
    void Command3_Click();

private:
    Ui::Form3 ui;
};
