#include "shell/Form4.h"

#include "ui_Form4.h"

#include "accounts/Form2.h"
#include "store/History.h"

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
    connect(ui->Command9, &QPushButton::clicked, this, &Form4::Command9_Click);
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

void Form4::Command9_Click()
{
    gui::show(gui::ScreenId::Form12);
}

// Logging out leaves nothing open behind the log-in screen for the next person at the desk: every
// other screen goes the way its close box takes it, so that one holding a change writes it or
// asks about it first, and the menu goes last. A screen whose user chose to stay on it stops the
// log-out there, in front. The log-in screen forgets the password and comes forward, and the
// next log-in opens a fresh menu.
void Form4::Command8_Click()
{
    using gui::ScreenId;
    for (ScreenId id :
         {ScreenId::Form1, ScreenId::Form3, ScreenId::Form5, ScreenId::Form6, ScreenId::Form7, ScreenId::Form8,
          ScreenId::Form9, ScreenId::Form10, ScreenId::Form11, ScreenId::Form12, ScreenId::Form4}) {
        gui::unload(id);
        if (gui::loadedScreen(id)) {
            gui::show(id);
            return;
        }
    }
    // What is changed from here on is no longer this user's doing.
    store::setSessionUser({});
    if (auto* login = gui::loaded<Form2>(ScreenId::Form2))
        login->forgetPassword();
    gui::show(ScreenId::Form2);
}
