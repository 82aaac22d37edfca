#include "accounts/Form2.h"

#include "platform/ui/Entries.h"
#include "platform/db/Error.h"
#include "platform/ui/MessageBox.h"
#include "store/Accounts.h"

Form2::Form2() : ui::Screen(ui::ScreenId::Form2)
{
    ui.setupUi(this);
    connect(ui.Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(ui.Command2, &QPushButton::clicked, this, &Form2::Command2_Click);
    connect(ui.Command3, &QPushButton::clicked, this, &Form2::Command3_Click);
}

void Form2::Command1_Click()
{
    ui::show(ui::ScreenId::Form3);
}

void Form2::Command2_Click()
{
    const QString userName = ui::withoutOuterSpaces(ui.Text1->text());
    const QString password = ui::withoutOuterSpaces(ui.Text2->text());
    if (userName.isEmpty() || password.isEmpty()) {
        ui::msgBox("Please enter both username and password.", ui::BoxKind::Warning, "Input Required");
        return;
    }
    // The check keeps nothing between clicks: whatever it opened is let go before a failure is
    // reported, so no connection of a failed attempt holds the file.
    try {
        store::logIn(userName.toStdString(), password.toStdString(), [](bool accepted) {
            if (!accepted) {
                ui::msgBox("Invalid username or password.", ui::BoxKind::Error, "Login Failed");
                return;
            }
            ui::msgBox("Login successful!", ui::BoxKind::Information, "Success");
            ui::show(ui::ScreenId::Form4);
        });
    } catch (const db::Error& error) {
        ui::msgBox("Error connecting to the database: " + QString::fromStdString(error.what()), ui::BoxKind::Error,
                   "Database Error");
    }
}

void Form2::Command3_Click()
{
    ui::show(ui::ScreenId::Form11);
}
