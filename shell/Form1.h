// The splash screen: three title bands over a picture and a progress bar that fills in twenty
// ticks of 250 ms, then hands over to the login screen. A click or a key hands over at once.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void goToLogin();

    std::unique_ptr<Ui::Form1> ui;
    QTimer* Timer1;
};
