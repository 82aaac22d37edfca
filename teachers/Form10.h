// The teacher deletion screen: deletes the teacher whose ID is typed.
#pragma once

#include "gui/Screens.h"

#include <memory>

namespace Ui {
class Form10;
}

class Form10 : public gui::Screen {
    Q_OBJECT
public:
    Form10();
    ~Form10() override;

    void Command1_Click();
    void Command2_Click();

private:
    std::unique_ptr<Ui::Form10> ui;
};
