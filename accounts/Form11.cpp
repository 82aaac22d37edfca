#include "accounts/Form11.h"

#include "platform/db/Error.h"
#include "platform/ui/MessageBox.h"
#include "store/Accounts.h"

Form11::Form11() : ui::Screen(ui::ScreenId::Form11)
{
    ui.setupUi(this);
    connect(ui.Command1, &QPushButton::clicked, this, &Form11::Command1_Click);
    connect(ui.Command3, &QPushButton::clicked, this, &Form11::Command3_Click);
}

void Form11::Command1_Click()
{
    ui::unload(ui::ScreenId::Form11);
    ui::show(ui::ScreenId::Form2);
}

void Form11::Command3_Click()
{
    // Stored as typed: spaces are part of a user name or password here.
    const QString userName = ui.Text1->text();
    const QString password = ui.Text2->text();
    if (userName.isEmpty() || password.isEmpty()) {
        ui::msgBox("All fields must be filled", ui::BoxKind::Warning, "Input Required");
        return;
    }
    try {
        store::signUp(userName.toStdString(), password.toStdString());
    } catch (const db::Error& error) {
        ui::reportStoreFailure(QString::fromStdString(error.what()));
        return;
    }
    ui::msgBox("Success", ui::BoxKind::Information, "Record Saved");
    ui.Text1->clear();
    ui.Text2->clear();
}
