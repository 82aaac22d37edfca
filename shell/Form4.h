// The main menu: eight buttons, each bringing up one screen in front of the menu (the eighth, the
// list of all teachers, below the left-hand column).
#pragma once

#include "gui/Screens.h"

#include <memory>

namespace Ui {
class Form4;
}

class Form4 : public gui::Screen {
    Q_OBJECT
public:
    Form4();
    ~Form4() override;

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();

private:
    std::unique_ptr<Ui::Form4> ui;
};
