// The sign-up screen: makes a new log-in account from a user name and a password.
#pragma once

#include "platform/ui/Screens.h"
#include "ui_Form11.h"

class Form11 : public ui::Screen {
    Q_OBJECT
public:
    Form11();

    void Command1_Click();
    void Command3_Click();

private:
    Ui::Form11 ui;
};
