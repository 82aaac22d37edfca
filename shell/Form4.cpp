#include "shell/Form4.h"

Form4::Form4() : ui::Screen(ui::ScreenId::Form4)
{
    ui.setupUi(this);
    connect(ui.Command1, &QPushButton::clicked, this, &Form4::Command1_Click);
    connect(ui.Command2, &QPushButton::clicked, this, &Form4::Command2_Click);
    connect(ui.Command3, &QPushButton::clicked, this, &Form4::Command3_Click);
    connect(ui.Command4, &QPushButton::clicked, this, &Form4::Command4_Click);
    connect(ui.Command6, &QPushButton::clicked, this, &Form4::Command6_Click);
    connect(ui.Command7, &QPushButton::clicked, this, &Form4::Command7_Click);
    connect(ui.Command8, &QPushButton::clicked, this, &Form4::Command8_Click);
}

void Form4::Command1_Click()
{
    ui::show(ui::ScreenId::Form6);
}

void Form4::Command2_Click()
{
    ui::show(ui::ScreenId::Form5);
}

void Form4::Command3_Click()
{
    ui::show(ui::ScreenId::Form7);
}

void Form4::Command4_Click()
{
    ui::show(ui::ScreenId::Form8);
}

void Form4::Command6_Click()
{
    ui::show(ui::ScreenId::Form9);
}

void Form4::Command7_Click()
{
    ui::show(ui::ScreenId::Form10);
}

// Logging out only brings the login screen forward: the menu stays loaded behind it.
void Form4::Command8_Click()
{
    ui::show(ui::ScreenId::Form2);
}
