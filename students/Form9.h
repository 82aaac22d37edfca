// The student deletion screen: the student's row goes, named by its ID.
#pragma once

#include "platform/ui/Screens.h"
#include "ui_Form9.h"

class Form9 : public ui::Screen {
    Q_OBJECT
public:
    Form9();

    void Command1_Click();
    void Command2_Click();

private:
    Ui::Form9 ui;
};
