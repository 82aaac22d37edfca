/*
 * Teacher deletion screen. The first button passes the ID entry and the teacher store's delete
 * call to the shared row-deletion helper. The second button unloads this screen and shows Form4.
 */
#include "teachers/Form10.h"

#include "ui_Form10.h"

#include "gui/RowDeletion.h"
#include "store/Teachers.h"

Form10::Form10() : gui::Screen(gui::ScreenId::Form10), ui(std::make_unique<Ui::Form10>())
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Form10::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form10::Command2_Click);
}

Form10::~Form10() = default;

void Form10::Command1_Click()
{
    gui::deleteNamedRow(ui->Text1, "Enter teacher  id  !!!!", "teacher", &store::deleteTeacher);
}

void Form10::Command2_Click()
{
    gui::unload(gui::ScreenId::Form10);
    gui::show(gui::ScreenId::Form4);
}
