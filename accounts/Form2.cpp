#include "accounts/Form2.h"

#include "ui_Form2.h"

#include "db/Error.h"
#include "gui/Entries.h"
#include "gui/MessageBox.h"
#include "store/Accounts.h"
#include "store/ConnectionStrings.h"
#include "store/History.h"
#include "upkeep/Backup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <optional>
#include <string>

namespace {

// Called on the backup's own thread: the box shows on the screens' thread, once the log-in is done.
void tellBackupFailed(const std::string& why)
{
    const QString known = QString::fromStdString(store::recordsFileName());
    const QString here = QString::fromStdString(store::recordsFilePath().string());
    const QString prompt = QString("Today's backup of the records file %1 could not be made. The records are as they "
                                   "were and you can go on working; tell the administrator.\n\nDetails: %2")
                               .arg(known == here ? known : known + " (" + here + ")", QString::fromStdString(why));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [prompt] { gui::msgBox(prompt, gui::BoxKind::Warning, "Backup"); },
        Qt::QueuedConnection);
}

// Anyone who knows a user name can reset its password from the log-in screen: the account's owner
// hears of it at the first log-in after, once, in words and this computer's time.
QString resetNotice(const QString& userName)
{
    std::optional<std::string> at;
    try {
        at = store::takeResetNotice(userName.toStdString());
    } catch (const db::Error&) {
        // The log-in goes on; a notice that cannot be read now is told at a later log-in.
    }
    if (!at)
        return {};
    QDateTime when = QDateTime::fromString(QString::fromStdString(*at), "yyyy-MM-dd HH:mm:ss");
    when.setTimeZone(QTimeZone::utc());
    const QString local = QLocale::c().toString(when.toLocalTime(), "dddd d MMMM yyyy 'at' HH:mm");
    return "\n\nThe password of this account was reset on " + local +
        ". If it was not you who reset it, tell the administrator.";
}

} // namespace

Form2::Form2() : gui::Screen(gui::ScreenId::Form2), ui(std::make_unique<Ui::Form2>())
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form2::Command2_Click);
    connect(ui->Command3, &QPushButton::clicked, this, &Form2::Command3_Click);
}

Form2::~Form2() = default;

void Form2::Command1_Click()
{
    gui::show(gui::ScreenId::Form3);
}

void Form2::Command2_Click()
{
    const QString userName = gui::withoutOuterSpaces(ui->Text1->text());
    const QString password = gui::withoutOuterSpaces(ui->Text2->text());
    if (userName.isEmpty() || password.isEmpty()) {
        gui::msgBox("Please enter both username and password.", gui::BoxKind::Warning, "Input Required");
        return;
    }
    // The check keeps nothing between clicks: whatever it opened is let go before a failure is
    // reported, so no connection of a failed attempt holds the file.
    bool loggedIn = false;
    try {
        store::logIn(userName.toStdString(), password.toStdString(), [&loggedIn, &userName](bool accepted) {
            loggedIn = accepted;
            if (!accepted) {
                gui::msgBox("Invalid username or password.", gui::BoxKind::Error, "Login Failed");
                return;
            }
            // The changes made from here on are this user's, until the log-out.
            store::setSessionUser(userName.toStdString());
            gui::msgBox("Login successful!" + resetNotice(userName), gui::BoxKind::Information, "Success");
            gui::show(gui::ScreenId::Form4);
        });
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error, "Error connecting to the database: ", "Database Error");
    }
    // The first log-in of a day keeps a copy of the records, without keeping anyone waiting; a
    // copy that could not be made is told once a day.
    if (loggedIn)
        upkeep::backUpInBackground(tellBackupFailed);
}

void Form2::Command3_Click()
{
    gui::show(gui::ScreenId::Form11);
}

void Form2::forgetPassword()
{
    ui->Text2->clear();
    // Whoever logs in next starts where there is something to type.
    (ui->Text1->text().isEmpty() ? ui->Text1 : ui->Text2)->setFocus();
}
