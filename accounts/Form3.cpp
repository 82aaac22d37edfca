#include "accounts/Form3.h"

#include "platform/ui/Entries.h"
#include "platform/db/Error.h"
#include "platform/ui/MessageBox.h"
#include "store/Accounts.h"

Form3::Form3() : ui::Screen(ui::ScreenId::Form3)
{
    ui.setupUi(this);
    connect(ui.Command1, &QPushButton::clicked, this, &Form3::Command1_Click);
    connect(ui.Command3, &QPushButton::clicked, this, &Form3::Command3_Click);
}

void Form3::Command1_Click()
{
    const QString userName = ui::withoutOuterSpaces(ui.Text1->text());
    const QString newPassword = ui::withoutOuterSpaces(ui.Text2->text());
    try {
        store::resetPassword(userName.toStdString(), newPassword.toStdString(), [](bool found) {
            if (found)
                ui::msgBox("Password has been reset successfully.", ui::BoxKind::Information, "Success");
            else
                ui::msgBox("User not found.", ui::BoxKind::Warning, "Error");
        });
    } catch (const db::Error& error) {
        ui::reportStoreFailure(QString::fromStdString(error.what()));
    }
}

void Form3::Command3_Click()
{
    ui::show(ui::ScreenId::Form2);
}
