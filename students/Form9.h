// The student deletion screen: the student's row goes, named by its ID.
#pragma once

#include "gui/Screens.h"

#include <memory>

namespace Ui {
class Form9;
}

class Form9 : public gui::Screen {
    Q_OBJECT
public:
    Form9();
    ~Form9() override;

    void Command1_Click();
    void Command2_Click();

private:
    std::unique_ptr<Ui::Form9> ui;
};
