#include "shell/Form4.h"

#include "ui_Form4.h"

Form4::Form4() : gui::Screen(gui::ScreenId::Form4), ui(std::make_unique<Ui::Form4>())
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Form4::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form4::Command2_Click);
    connect(ui->Command3, &QPushButton::clicked, this, &Form4::Command3_Click);
    connect(ui->Command4, &QPushButton::clicked, this, &Form4::Command4_Click);
    connect(ui->Command6, &QPushButton::clicked, this, &Form4::Command6_Click);
    connect(ui->Command7, &QPushButton::clicked, this, &Form4::Command7_Click);
    connect(ui->Command8, &QPushButton::clicked, this, &Form4::Command8_Click);
}

Form4::~Form4() = default;

void Form4::Command1_Click()
{
    gui::show(gui::ScreenId::Form6);
}

void Form4::Command2_Click()
{
    gui::show(gui::ScreenId::Form5);
}

void Form4::Command3_Click()
{
    gui::show(gui::ScreenId::Form7);
}

void Form4::Command4_Click()
{
    gui::show(gui::ScreenId::Form8);
}

void Form4::Command6_Click()
{
    gui::show(gui::ScreenId::Form9);
}

void Form4::Command7_Click()
{
    gui::show(gui::ScreenId::Form10);
}

// Logging out only brings the login screen forward: the menu stays loaded behind it.
void Form4::Command8_Click()
{
    gui::show(gui::ScreenId::Form2);
}
