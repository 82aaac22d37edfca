// The student update screen: one field of one student's row, named by the row's ID.
#pragma once

#include "platform/ui/Screens.h"
#include "ui_Form6.h"

class Form6 : public ui::Screen {
    Q_OBJECT
public:
    Form6();

    void Form_Load() override;
    void Command1_Click();
    void Command2_Click();

private:
    Ui::Form6 ui;
};
