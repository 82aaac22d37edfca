/*
 * Handles the password reset screen's buttons. One trims the three entries and passes them to the
 * store's reset, with tellReset as the handler of its outcome; the other goes back to the log-in
 * screen. A store failure thrown during the reset is reported instead of an outcome.
 */
#include "accounts/Form3.h"

#include "ui_Form3.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"
#include "store/Accounts.h"

namespace {

// Gives each reset outcome its own box. The screen makes no check of the entries itself, so an
// empty or mistyped new password reaches the user only as one of these outcomes.
void tellReset(store::ResetOutcome outcome)
{
    switch (outcome) {
    case store::ResetOutcome::Reset:
        gui::msgBox("Password has been reset successfully.", gui::BoxKind::Information, "Success");
        break;
    case store::ResetOutcome::UserNotFound:
        gui::msgBox("User not found.", gui::BoxKind::Warning, "Error");
        break;
    case store::ResetOutcome::NoNewPassword:
        gui::msgBox("Please enter a new password.", gui::BoxKind::Warning, "Input Required");
        break;
    case store::ResetOutcome::PasswordsDiffer:
        gui::msgBox("The two passwords do not match.", gui::BoxKind::Warning, "Input Error");
        break;
    }
}

} // namespace

Form3::Form3() : gui::Screen(gui::ScreenId::Form3), ui(std::make_unique<Ui::Form3>())
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Form3::Command1_Click);
    connect(ui->Command3, &QPushButton::clicked, this, &Form3::Command3_Click);
}

Form3::~Form3() = default;

void Form3::Command1_Click()
{
    // Trimmed as the log-in trims, so the new password is the one that typing it at log-in gives.
    const QString userName = gui::withoutOuterSpaces(ui->Text1->text());
    const QString newPassword = gui::withoutOuterSpaces(ui->Text2->text());
    const QString reentered = gui::withoutOuterSpaces(ui->Text3->text());
    try {
        store::resetPassword(userName.toStdString(), newPassword.toStdString(), reentered.toStdString(), &tellReset);
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error);
    }
}

void Form3::Command3_Click()
{
    gui::show(gui::ScreenId::Form2);
}
