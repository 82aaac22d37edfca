#include "accounts/Form11.h"

#include "ui_Form11.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"
#include "store/Accounts.h"

Form11::Form11() : gui::Screen(gui::ScreenId::Form11), ui(std::make_unique<Ui::Form11>())
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Form11::Command1_Click);
    connect(ui->Command3, &QPushButton::clicked, this, &Form11::Command3_Click);
}

Form11::~Form11() = default;

void Form11::Command1_Click()
{
    gui::unload(gui::ScreenId::Form11);
    gui::show(gui::ScreenId::Form2);
}

void Form11::Command3_Click()
{
    // Stored as typed: spaces are part of a user name or password here.
    const QString userName = ui->Text1->text();
    const QString password = ui->Text2->text();
    if (userName.isEmpty() || password.isEmpty()) {
        gui::msgBox("All fields must be filled", gui::BoxKind::Warning, "Input Required");
        return;
    }
    try {
        store::signUp(userName.toStdString(), password.toStdString());
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error);
        return;
    }
    gui::msgBox("Success", gui::BoxKind::Information, "Record Saved");
    gui::clearEntries({ui->Text1, ui->Text2});
}
