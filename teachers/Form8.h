// The teacher registration screen: seven entries saved as one new teacher.
#pragma once

#include "platform/ui/Screens.h"
#include "ui_Form8.h"

class Form8 : public ui::Screen {
    Q_OBJECT
public:
    Form8();

    void Form_Load() override;
    void Command1_Click();
    void Command2_Click();

private:
    Ui::Form8 ui;
};
