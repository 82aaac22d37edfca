// The sign-up screen: makes a new log-in account from a user name and a password.
#pragma once

#include "gui/Screens.h"

#include <memory>

namespace Ui {
class Form11;
}

class Form11 : public gui::Screen {
    Q_OBJECT
public:
    Form11();
    ~Form11() override;

    void Command1_Click();
    void Command3_Click();

private:
    std::unique_ptr<Ui::Form11> ui;
};
