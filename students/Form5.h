// The student admission screen: the details of one new student, stored as a new row.
#pragma once

#include "gui/Screens.h"

#include <memory>

namespace Ui {
class Form5;
}

class Form5 : public gui::Screen {
    Q_OBJECT
public:
    Form5();
    ~Form5() override;

    void Form_Load() override;
    void Command1_Click();
    void Command2_Click();

private:
    std::unique_ptr<Ui::Form5> ui;
};
