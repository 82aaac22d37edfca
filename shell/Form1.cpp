#include "shell/Form1.h"

#include "ui_Form1.h"

#include <QTimer>

#include <algorithm>

Form1::Form1() : gui::Screen(gui::ScreenId::Form1), ui(std::make_unique<Ui::Form1>())
{
    ui->setupUi(this);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    Timer1->start();
}

Form1::~Form1() = default;

void Form1::Timer1_Timer()
{
    // Held at the maximum, and the end tested as "reached" rather than "equal": a step that did
    // not divide the range would otherwise be refused by the bar and tick for ever.
    const float maximum = static_cast<float>(ui->ProgressBar1->maximum());
    const float value = std::min(static_cast<float>(ui->ProgressBar1->value()) + 5.0f, maximum);
    ui->ProgressBar1->setValue(static_cast<int>(value));
    const float shown = static_cast<float>(ui->ProgressBar1->value());
    ui->Label4->setText("Loading..." + QString::number(shown) + "%");
    if (shown >= maximum) {
        Timer1->stop();
        gui::unload(gui::ScreenId::Form1);
        gui::show(gui::ScreenId::Form2);
    }
}
