// The teacher registration screen: seven entries saved as one new teacher.
#pragma once

#include "gui/Screens.h"

#include <memory>

namespace Ui {
class Form8;
}

class Form8 : public gui::Screen {
    Q_OBJECT
public:
    Form8();
    ~Form8() override;

    void Form_Load() override;
    void Command1_Click();
    void Command2_Click();

private:
    std::unique_ptr<Ui::Form8> ui;
};
