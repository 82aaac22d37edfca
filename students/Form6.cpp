#include "students/Form6.h"

#include "platform/db/Error.h"
#include "platform/ui/Entries.h"
#include "platform/ui/MessageBox.h"
#include "store/Ids.h"
#include "store/Schema.h"
#include "store/Students.h"

Form6::Form6() : ui::Screen(ui::ScreenId::Form6)
{
    ui.setupUi(this);
    // The field name is what the user typed, letter for letter: no completion from the list.
    ui.Combo1->setCompleter(nullptr);
    connect(ui.Command1, &QPushButton::clicked, this, &Form6::Command1_Click);
    connect(ui.Command2, &QPushButton::clicked, this, &Form6::Command2_Click);
}

void Form6::Form_Load()
{
    const QString shown = ui.Combo1->currentText();
    for (std::string_view field : store::schema::studentFields)
        ui.Combo1->addItem(QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())));
    // Qt chooses the first item that goes into an empty list, which would replace the box's text.
    ui.Combo1->setCurrentIndex(-1);
    ui.Combo1->setEditText(shown);
}

void Form6::Command1_Click()
{
    const QString idEntry = ui::withoutOuterSpaces(ui.Text1->text());
    const QString field = ui.Combo1->currentText();
    const QString value = ui::withoutOuterSpaces(ui.Text2->text());
    const std::optional<std::int64_t> id = store::parseId(idEntry.toStdString());
    if (idEntry.isEmpty() || field.isEmpty() || value.isEmpty() || !id || *id == 0) {
        ui::msgBox("Please complete all fields.", ui::BoxKind::Warning, "Input Error");
        return;
    }
    try {
        store::updateStudentField(*id, field.toStdString(), value.toStdString(), [] {
            ui::msgBox("Record has been updated successfully.", ui::BoxKind::Information, "Success");
        });
    } catch (const db::Error& error) {
        ui::msgBox("Error: " + QString::fromStdString(error.what()), ui::BoxKind::Error, "Error");
    }
}

void Form6::Command2_Click()
{
    ui::unload(ui::ScreenId::Form6);
    ui::show(ui::ScreenId::Form4);
}
