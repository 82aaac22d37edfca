#include "teachers/Form10.h"

#include "ui_Form10.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"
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
    // Letters, fractions and numbers out of range name no row, so they are refused like an
    // empty entry rather than turned into some other ID.
    const std::optional<std::int64_t> id = gui::idEntry(ui->Text1->text());
    if (!id) {
        gui::msgBox("Enter teacher  id  !!!!", gui::BoxKind::Warning, "Input Required");
        return;
    }

    try {
        store::deleteTeacher(*id);
    } catch (const db::Error& failure) {
        gui::reportStoreFailure(failure);
        return;
    }
    gui::msgBox("success", gui::BoxKind::None);
    ui->Text1->clear();
}

void Form10::Command2_Click()
{
    gui::unload(gui::ScreenId::Form10);
    gui::show(gui::ScreenId::Form4);
}
