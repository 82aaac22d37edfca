#include "accounts/Form3.h"

#include "ui_Form3.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"
#include "store/Accounts.h"

Form3::Form3() : gui::Screen(gui::ScreenId::Form3), ui(std::make_unique<Ui::Form3>())
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Form3::Command1_Click);
    connect(ui->Command3, &QPushButton::clicked, this, &Form3::Command3_Click);
}

Form3::~Form3() = default;

void Form3::Command1_Click()
{
    const QString userName = gui::withoutOuterSpaces(ui->Text1->text());
    const QString newPassword = gui::withoutOuterSpaces(ui->Text2->text());
    try {
        store::resetPassword(userName.toStdString(), newPassword.toStdString(), [](bool found) {
            if (found)
                gui::msgBox("Password has been reset successfully.", gui::BoxKind::Information, "Success");
            else
                gui::msgBox("User not found.", gui::BoxKind::Warning, "Error");
        });
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error);
    }
}

void Form3::Command3_Click()
{
    gui::show(gui::ScreenId::Form2);
}
