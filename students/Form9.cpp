#include "students/Form9.h"

#include "ui_Form9.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"
#include "store/Students.h"

Form9::Form9() : gui::Screen(gui::ScreenId::Form9), ui(std::make_unique<Ui::Form9>())
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Form9::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form9::Command2_Click);
}

Form9::~Form9() = default;

void Form9::Command1_Click()
{
    const std::optional<std::int64_t> id = gui::idEntry(ui->Text1->text());
    if (!id) {
        gui::msgBox("Enter student id  !!!!", gui::BoxKind::Warning, "Input Required");
        return;
    }
    try {
        store::deleteStudent(*id);
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error);
        return;
    }
    gui::msgBox("success", gui::BoxKind::None);
    ui->Text1->clear();
}

void Form9::Command2_Click()
{
    gui::unload(gui::ScreenId::Form9);
    gui::show(gui::ScreenId::Form4);
}
