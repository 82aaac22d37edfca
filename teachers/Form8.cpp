#include "teachers/Form8.h"

#include "ui_Form8.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"
#include "store/Teachers.h"

Form8::Form8() : gui::Screen(gui::ScreenId::Form8), ui(std::make_unique<Ui::Form8>())
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Form8::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form8::Command2_Click);
}

Form8::~Form8() = default;

void Form8::Form_Load()
{
    gui::fillGenders(ui->Combo1);
}

void Form8::Command1_Click()
{
    // Stored as typed: a name with spaces around it, or one of spaces only, is what the office
    // entered.
    const QString name = ui->Text1->text();
    const QString contactNo = ui->Text2->text();
    const QString gender = ui->Combo1->currentText();
    const QString emailId = ui->Text3->text();
    const QString field = ui->Text4->text();
    const QString experience = ui->Text5->text();
    const QString address = ui->Text7->text();

    if (name.isEmpty() || contactNo.isEmpty() || emailId.isEmpty() || field.isEmpty() || address.isEmpty()) {
        gui::msgBox("All fields must be filled", gui::BoxKind::Warning, "Input Required");
        return;
    }

    try {
        store::registerTeacher({name.toStdString(), gender.toStdString(), contactNo.toStdString(),
                                emailId.toStdString(), field.toStdString(), experience.toStdString(),
                                address.toStdString()});
    } catch (const db::Error& failure) {
        // The entries stay, so the teacher can be saved once the file is reachable again.
        gui::reportStoreFailure(failure);
        return;
    }
    gui::msgBox("Success", gui::BoxKind::Information, "Record Saved");

    gui::clearEntries({ui->Text1, ui->Text2, ui->Text3, ui->Text4, ui->Text5, ui->Text7});
    ui->Combo1->setCurrentIndex(-1);
}

void Form8::Command2_Click()
{
    gui::unload(gui::ScreenId::Form8);
    gui::show(gui::ScreenId::Form4);
}
