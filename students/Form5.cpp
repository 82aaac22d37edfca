#include "students/Form5.h"

#include "ui_Form5.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"
#include "store/Students.h"

Form5::Form5() : gui::Screen(gui::ScreenId::Form5), ui(std::make_unique<Ui::Form5>())
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Form5::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form5::Command2_Click);
}

Form5::~Form5() = default;

void Form5::Form_Load()
{
    gui::fillGenders(ui->Combo1);
}

void Form5::Command1_Click()
{
    const store::NewStudent student{
        ui->Text1->text().toStdString(),         ui->Text2->text().toStdString(), ui->Text3->text().toStdString(),
        ui->Combo1->currentText().toStdString(), ui->Text4->text().toStdString(), ui->Text5->text().toStdString(),
        ui->Text6->text().toStdString(),         ui->Text7->text().toStdString(), ui->Text8->text().toStdString(),
    };
    if (student.mobileNo.empty() || student.name.empty() || student.emailId.empty() || student.course.empty() ||
        student.address.empty()) {
        gui::msgBox("All fields must be filled", gui::BoxKind::Warning, "Input Required");
        return;
    }
    try {
        store::admitStudent(student);
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error);
        return;
    }
    gui::msgBox("Success", gui::BoxKind::Information, "Record Saved");
    gui::clearEntries({ui->Text1, ui->Text2, ui->Text3, ui->Text4, ui->Text5, ui->Text6, ui->Text7, ui->Text8});
}

void Form5::Command2_Click()
{
    gui::unload(gui::ScreenId::Form5);
    gui::show(gui::ScreenId::Form4);
}
