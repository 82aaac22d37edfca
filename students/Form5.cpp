#include "students/Form5.h"

#include "ui_Form5.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"
#include "store/Students.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The first paragraph holds nothing typed, so that it can be written to standard error when nobody
// is there to answer.
QString likelyDuplicateQuestion(const std::vector<store::StudentMatch>& matches)
{
    QString question = matches.size() == 1
        ? "A student with the same name and father's name, or the same mobile number, is already on the records:\n"
        : "Students with the same name and father's name, or the same mobile number, are already on the records:\n";
    constexpr std::size_t shown = 5;
    for (std::size_t i = 0; i < std::min(matches.size(), shown); ++i) {
        const store::StudentMatch& match = matches[i];
        question += "\nStudent ID: " + QString::number(match.id) + ", " + QString::fromStdString(match.name);
        if (!match.fatherName.empty())
            question += ", father's name " + QString::fromStdString(match.fatherName);
        if (!match.mobileNo.empty())
            question += ", mobile number " + QString::fromStdString(match.mobileNo);
    }
    if (matches.size() > shown)
        question += "\nand " + QString::number(matches.size() - shown) + " more";
    return question + "\n\nSave this student as well? No saves nothing and leaves what you typed.";
}

} // namespace

Form5::Form5() : gui::Screen(gui::ScreenId::Form5), ui(std::make_unique<Ui::Form5>())
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Form5::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form5::Command2_Click);
}

Form5::~Form5() = default;

void Form5::Form_Load()
{
    gui::fillGenders(ui->Combo1);
}

void Form5::Command1_Click()
{
    const store::NewStudent student{
        ui->Text1->text().toStdString(),         ui->Text2->text().toStdString(), ui->Text3->text().toStdString(),
        ui->Combo1->currentText().toStdString(), ui->Text4->text().toStdString(), ui->Text5->text().toStdString(),
        ui->Text6->text().toStdString(),         ui->Text7->text().toStdString(), ui->Text8->text().toStdString(),
    };
    if (student.mobileNo.empty() || student.name.empty() || student.emailId.empty() || student.course.empty() ||
        student.address.empty()) {
        gui::msgBox("All fields must be filled", gui::BoxKind::Warning, "Input Required");
        return;
    }
    // The students the user has been shown and has said to admit this one beside. No lock is held
    // while the question is open: a match another computer adds meanwhile is asked about in turn.
    std::vector<std::int64_t> accepted;
    store::Admission admission;
    for (;;) {
        try {
            admission = store::admitStudent(student, accepted);
        } catch (const db::Error& error) {
            gui::reportStoreFailure(error);
            return;
        }
        if (admission.id)
            break;
        if (gui::msgBox(likelyDuplicateQuestion(admission.likelyDuplicates), gui::BoxKind::Warning,
                        "Possible Duplicate", {gui::BoxChoice::Yes, gui::BoxChoice::No}) != gui::BoxChoice::Yes)
            return;
        for (const store::StudentMatch& match : admission.likelyDuplicates)
            accepted.push_back(match.id);
    }
    // The ID is what the update and deletion screens ask for.
    gui::msgBox("Success\nStudent ID: " + QString::number(*admission.id), gui::BoxKind::Information, "Record Saved");
    gui::clearEntries({ui->Text1, ui->Text2, ui->Text3, ui->Text4, ui->Text5, ui->Text6, ui->Text7, ui->Text8});
}

void Form5::Command2_Click()
{
    gui::unload(gui::ScreenId::Form5);
    gui::show(gui::ScreenId::Form4);
}
