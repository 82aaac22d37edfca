// The teacher deletion screen: deletes the teacher whose ID is typed.
#pragma once

#include "platform/ui/Screens.h"
#include "ui_Form10.h"

class Form10 : public ui::Screen {
    Q_OBJECT
public:
    Form10();

    void Command1_Click();
    void Command2_Click();

private:
    Ui::Form10 ui;
};
