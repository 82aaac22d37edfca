#include "shell/Form1.h"

#include "ui_Form1.h"

#include "db/Error.h"
#include "gui/MessageBox.h"
#include "store/Accounts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace {

// A missing or unreadable records file is told as soon as the log-in screen is up, in the words
// of the log-in's own failure box, before anyone types a name and a password for nothing.
void tellIfRecordsUnusable()
{
    try {
        store::checkAccountsReadable();
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error, "Error connecting to the database: ", "Database Error");
    }
}

bool isModifierAlone(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

} // namespace

Form1::Form1() : gui::Screen(gui::ScreenId::Form1), ui(std::make_unique<Ui::Form1>())
{
    ui->setupUi(this);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    Timer1->start();
    // Watched for the whole application, so that a click anywhere on the screen counts, on
    // whichever of its parts it lands.
    qApp->installEventFilter(this);
}

Form1::~Form1()
{
    qApp->removeEventFilter(this);
}

void Form1::Timer1_Timer()
{
    // Held at the maximum, and the end tested as "reached" rather than "equal": a step that did
    // not divide the range would otherwise be refused by the bar and tick for ever.
    const float maximum = static_cast<float>(ui->ProgressBar1->maximum());
    const float value = std::min(static_cast<float>(ui->ProgressBar1->value()) + 5.0f, maximum);
    ui->ProgressBar1->setValue(static_cast<int>(value));
    const float shown = static_cast<float>(ui->ProgressBar1->value());
    ui->Label4->setText("Loading..." + QString::number(shown) + "%");
    if (shown >= maximum)
        goToLogin();
}

// Someone already at the desk need not wait for the bar: a click on the splash or a key goes on
// at once. A modifier key alone does not: it is the start of a shortcut such as Alt+Tab.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    const bool nudge = event->type() == QEvent::MouseButtonPress ||
        (event->type() == QEvent::KeyPress && !isModifierAlone(static_cast<QKeyEvent*>(event)));
    if (nudge && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this && Timer1->isActive()) {
        goToLogin();
        return true;
    }
    return gui::Screen::eventFilter(watched, event);
}

void Form1::goToLogin()
{
    Timer1->stop();
    gui::unload(gui::ScreenId::Form1);
    if (gui::Screen* login = gui::show(gui::ScreenId::Form2))
        QTimer::singleShot(0, login, &tellIfRecordsUnusable);
}
