/*
 * Builds the student list as a ListScreen over the students table, with the words its boxes and
 * files use.
 */
#include "students/Form7.h"

#include "ui_Form7.h"

Form7::Form7()
    : ListScreen(
          gui::ScreenId::Form7, store::ListedTable::students,
          {QStringLiteral("student"), QStringLiteral("students"), tr("Students"), QStringLiteral("students"), "list"}),
      ui(std::make_unique<Ui::Form7>())
{
    ui->setupUi(this);
    // setUpList needs the widgets that setupUi has just made.
    setUpList(ui->DataGrid1, ui->Adodc1, ui->FindBar, ui->Command1);
}

Form7::~Form7() = default;
