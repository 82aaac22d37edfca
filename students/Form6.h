// The student update screen: one field of one student's row, named by the row's ID.
#pragma once

#include "gui/Screens.h"

#include <memory>

namespace Ui {
class Form6;
}

class Form6 : public gui::Screen {
    Q_OBJECT
public:
    Form6();
    ~Form6() override;

    void Form_Load() override;
    void Command1_Click();
    void Command2_Click();

private:
    std::unique_ptr<Ui::Form6> ui;
};
