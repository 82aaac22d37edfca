#include "students/Form6.h"

#include "ui_Form6.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"
#include "gui/RowDeletion.h"
#include "store/Schema.h"
#include "store/Students.h"

#include <QLineEdit>

Form6::Form6() : gui::Screen(gui::ScreenId::Form6), ui(std::make_unique<Ui::Form6>())
{
    ui->setupUi(this);
    // The field name is what the user typed, letter for letter: no completion from the list.
    ui->Combo1->setCompleter(nullptr);
    // The box's own entry is what a screen reader meets when the box has the focus; the design
    // names the box by its label, and the entry inside needs that name too, or it is read out by
    // what it holds ("Combo1").
    ui->Combo1->lineEdit()->setAccessibleName(ui->Combo1->accessibleName());
    connect(ui->Command1, &QPushButton::clicked, this, &Form6::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form6::Command2_Click);
}

Form6::~Form6() = default;

void Form6::Form_Load()
{
    const QString shown = ui->Combo1->currentText();
    for (std::string_view field : store::schema::studentFields)
        ui->Combo1->addItem(QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())));
    // Qt chooses the first item that goes into an empty list, which would replace the box's text.
    ui->Combo1->setCurrentIndex(-1);
    ui->Combo1->setEditText(shown);
}

void Form6::Command1_Click()
{
    const std::optional<std::int64_t> id = gui::idEntry(ui->Text1->text());
    const QString field = ui->Combo1->currentText();
    const QString value = gui::withoutOuterSpaces(ui->Text2->text());
    if (!id || field.isEmpty() || value.isEmpty()) {
        gui::msgBox("Please complete all fields.", gui::BoxKind::Warning, "Input Error");
        return;
    }
    try {
        store::updateStudentField(*id, field.toStdString(), value.toStdString(), [id](bool found) {
            if (found)
                gui::msgBox("Record has been updated successfully.", gui::BoxKind::Information, "Success");
            else
                gui::msgBox(gui::notFoundText("student", *id), gui::BoxKind::Warning, "Not Found");
        });
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error, "Error: ", "Error");
    }
}

void Form6::Command2_Click()
{
    gui::unload(gui::ScreenId::Form6);
    gui::show(gui::ScreenId::Form4);
}
