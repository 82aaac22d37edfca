// The login screen.
#pragma once

#include "platform/ui/Screens.h"
#include "ui_Form2.h"

class Form2 : public ui::Screen {
    Q_OBJECT
public:
    Form2();

private:
    Ui::Form2 ui;
};
