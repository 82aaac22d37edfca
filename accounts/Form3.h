// The password reset screen: gives the account with the user name typed a new password.
#pragma once

#include "gui/Screens.h"

#include <memory>

namespace Ui {
class Form3;
}

class Form3 : public gui::Screen {
    Q_OBJECT
public:
    Form3();
    ~Form3() override;

    void Command1_Click();
    void Command3_Click();

private:
    std::unique_ptr<Ui::Form3> ui;
};
