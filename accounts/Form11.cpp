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
    // Trimmed as the log-in trims, so that every account made here can log in with what was
    // typed: a space kept at the end of a masked password would lock its owner out.
    const QString userName = gui::withoutOuterSpaces(ui->Text1->text());
    const QString password = gui::withoutOuterSpaces(ui->Text2->text());
    if (userName.isEmpty() || password.isEmpty()) {
        gui::msgBox("All fields must be filled", gui::BoxKind::Warning, "Input Required");
        return;
    }
    bool added = false;
    try {
        added = store::signUp(userName.toStdString(), password.toStdString());
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error);
        return;
    }
    if (!added) {
        gui::msgBox("That user name is already taken; choose another.", gui::BoxKind::Warning, "Input Required");
        return;
    }
    gui::msgBox("Success", gui::BoxKind::Information, "Record Saved");
    gui::clearEntries({ui->Text1, ui->Text2});
}
