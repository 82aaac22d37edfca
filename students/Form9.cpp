/*
 * Deletes the student whose ID is typed, through gui::deleteNamedRow given the entry, its prompt,
 * the row's word and store::deleteStudent; the other button unloads the screen and shows Form4.
 */
#include "students/Form9.h"

#include "ui_Form9.h"

#include "gui/RowDeletion.h"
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
    gui::deleteNamedRow(ui->Text1, "Enter student id  !!!!", "student", &store::deleteStudent);
}

void Form9::Command2_Click()
{
    gui::unload(gui::ScreenId::Form9);
    gui::show(gui::ScreenId::Form4);
}
