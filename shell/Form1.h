// The splash screen: three title bands over a picture and a progress bar that fills in twenty
// ticks of 250 ms, then hands over to the login screen.
#pragma once

#include "platform/ui/Screens.h"
#include "ui_Form1.h"

class QTimer;

class Form1 : public ui::Screen {
    Q_OBJECT
public:
    Form1();

    void Timer1_Timer();

private:
    Ui::Form1 ui;
    QTimer* Timer1;
};
