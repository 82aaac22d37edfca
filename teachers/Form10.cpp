#include "teachers/Form10.h"

#include "platform/db/Error.h"
#include "platform/ui/MessageBox.h"
#include "store/Ids.h"
#include "store/Teachers.h"

Form10::Form10() : ui::Screen(ui::ScreenId::Form10)
{
    ui.setupUi(this);
    connect(ui.Command1, &QPushButton::clicked, this, &Form10::Command1_Click);
    connect(ui.Command2, &QPushButton::clicked, this, &Form10::Command2_Click);
}

void Form10::Command1_Click()
{
    // Letters, fractions and numbers out of range name no row, so they are refused like an
    // empty entry rather than turned into some other ID.
    const std::optional<std::int64_t> id = store::parseId(ui.Text1->text().toStdString());
    if (!id || *id == 0) {
        ui::msgBox("Enter teacher  id  !!!!", ui::BoxKind::Warning, "Input Required");
        return;
    }

    try {
        store::deleteTeacher(*id);
    } catch (const db::Error& failure) {
        ui::reportStoreFailure(QString::fromStdString(failure.what()));
        return;
    }
    ui::msgBox("success", ui::BoxKind::None);
    ui.Text1->clear();
}

void Form10::Command2_Click()
{
    ui::unload(ui::ScreenId::Form10);
    ui::show(ui::ScreenId::Form4);
}
