// The main menu: seven buttons, each bringing up one screen in front of the menu.
#pragma once

#include "platform/ui/Screens.h"
#include "ui_Form4.h"

class Form4 : public ui::Screen {
    Q_OBJECT
public:
    Form4();

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();

private:
    Ui::Form4 ui;
};
