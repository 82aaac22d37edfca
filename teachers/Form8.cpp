#include "teachers/Form8.h"

#include "ui_Form8.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"
#include "store/Teachers.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The first paragraph holds nothing typed, so that it can be written to standard error when nobody
// is there to answer.
QString likelyDuplicateQuestion(const std::vector<store::TeacherMatch>& matches)
{
    QString question = matches.size() == 1
        ? "A teacher with the same name or the same mobile number is already on the records:\n"
        : "Teachers with the same name or the same mobile number are already on the records:\n";
    constexpr std::size_t shown = 5;
    for (std::size_t i = 0; i < std::min(matches.size(), shown); ++i) {
        const store::TeacherMatch& match = matches[i];
        question += "\nTeacher ID: " + QString::number(match.id) + ", " + QString::fromStdString(match.name);
        if (!match.contactNo.empty())
            question += ", mobile number " + QString::fromStdString(match.contactNo);
    }
    if (matches.size() > shown)
        question += "\nand " + QString::number(matches.size() - shown) + " more";
    return question + "\n\nSave this teacher as well? No saves nothing and leaves what you typed.";
}

} // namespace

Form8::Form8() : gui::Screen(gui::ScreenId::Form8), ui(std::make_unique<Ui::Form8>())
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Form8::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form8::Command2_Click);
}

Form8::~Form8() = default;

void Form8::Form_Load()
{
    gui::fillGenders(ui->Combo1);
}

void Form8::Command1_Click()
{
    // Stored as typed: a name with spaces around it, or one of spaces only, is what the office
    // entered.
    const QString name = ui->Text1->text();
    const QString contactNo = ui->Text2->text();
    const QString gender = ui->Combo1->currentText();
    const QString emailId = ui->Text3->text();
    const QString field = ui->Text4->text();
    const QString experience = ui->Text5->text();
    const QString address = ui->Text7->text();

    if (name.isEmpty() || contactNo.isEmpty() || emailId.isEmpty() || field.isEmpty() || address.isEmpty()) {
        gui::msgBox("All fields must be filled", gui::BoxKind::Warning, "Input Required");
        return;
    }

    const store::NewTeacher teacher{name.toStdString(),    gender.toStdString(), contactNo.toStdString(),
                                    emailId.toStdString(), field.toStdString(),  experience.toStdString(),
                                    address.toStdString()};
    // The teachers the user has been shown and has said to register this one beside. No lock is
    // held while the question is open: a match another computer adds meanwhile is asked about in
    // turn.
    std::vector<std::int64_t> accepted;
    store::Registration registration;
    for (;;) {
        try {
            registration = store::registerTeacher(teacher, accepted);
        } catch (const db::Error& failure) {
            // The entries stay, so the teacher can be saved once the file is reachable again.
            gui::reportStoreFailure(failure);
            return;
        }
        if (registration.id)
            break;
        if (gui::msgBox(likelyDuplicateQuestion(registration.likelyDuplicates), gui::BoxKind::Warning,
                        "Possible Duplicate", {gui::BoxChoice::Yes, gui::BoxChoice::No}) != gui::BoxChoice::Yes)
            return;
        for (const store::TeacherMatch& match : registration.likelyDuplicates)
            accepted.push_back(match.id);
    }
    // The ID is what the deletion screen asks for.
    gui::msgBox("Success\nTeacher ID: " + QString::number(*registration.id), gui::BoxKind::Information, "Record Saved");

    gui::clearEntries({ui->Text1, ui->Text2, ui->Text3, ui->Text4, ui->Text5, ui->Text7});
    ui->Combo1->setCurrentIndex(-1);
}

void Form8::Command2_Click()
{
    gui::unload(gui::ScreenId::Form8);
    gui::show(gui::ScreenId::Form4);
}
