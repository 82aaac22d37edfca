// The splash screen: three title bands over a picture and a progress bar that fills in twenty
// ticks of 250 ms, then hands over to the login screen.
#pragma once

#include "gui/Screens.h"

#include <memory>

class QTimer;

namespace Ui {
class Form1;
}

class Form1 : public gui::Screen {
    Q_OBJECT
public:
    Form1();
    ~Form1() override;

    void Timer1_Timer();

private:
    std::unique_ptr<Ui::Form1> ui;
    QTimer* Timer1;
};
