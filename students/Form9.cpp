#include "students/Form9.h"

#include "platform/db/Error.h"
#include "platform/ui/MessageBox.h"
#include "store/Ids.h"
#include "store/Students.h"

Form9::Form9() : ui::Screen(ui::ScreenId::Form9)
{
    ui.setupUi(this);
    connect(ui.Command1, &QPushButton::clicked, this, &Form9::Command1_Click);
    connect(ui.Command2, &QPushButton::clicked, this, &Form9::Command2_Click);
}

void Form9::Command1_Click()
{
    const std::optional<std::int64_t> id = store::parseId(ui.Text1->text().toStdString());
    if (!id || *id == 0) {
        ui::msgBox("Enter student id  !!!!", ui::BoxKind::Warning, "Input Required");
        return;
    }
    try {
        store::deleteStudent(*id);
    } catch (const db::Error& error) {
        ui::reportStoreFailure(QString::fromStdString(error.what()));
        return;
    }
    ui::msgBox("success", ui::BoxKind::None);
    ui.Text1->setText(QString());
}

void Form9::Command2_Click()
{
    ui::unload(ui::ScreenId::Form9);
    ui::show(ui::ScreenId::Form4);
}
