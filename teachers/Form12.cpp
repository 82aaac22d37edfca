/*
 * Teacher list screen. ListScreen runs it over the teachers table with the strings given here, and
 * setUpList wires it to the generated controls once setupUi has built them.
 */
#include "teachers/Form12.h"

#include "ui_Form12.h"

Form12::Form12()
    : ListScreen(gui::ScreenId::Form12, store::ListedTable::teachers,
                 {QStringLiteral("teacher"), QStringLiteral("teachers"), tr("Teachers"), QStringLiteral("teachers"),
                  "teacher-list"}),
      ui(std::make_unique<Ui::Form12>())
{
    ui->setupUi(this);
    setUpList(ui->DataGrid1, ui->Adodc1, ui->FindBar, ui->Command1);
}

Form12::~Form12() = default;
