// The student admission screen: the details of one new student, stored as a new row.
#pragma once

#include "platform/ui/Screens.h"
#include "ui_Form5.h"

class Form5 : public ui::Screen {
    Q_OBJECT
public:
    Form5();

    void Form_Load() override;
    void Command1_Click();
    void Command2_Click();

private:
    Ui::Form5 ui;
};
