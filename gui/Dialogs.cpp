#include "gui/Dialogs.h"

#include "gui/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace gui {

namespace {

SaveFileAnswer& saveFileAnswer()
{
    static SaveFileAnswer answer;
    return answer;
}

PrinterAnswer& printerAnswer()
{
    static PrinterAnswer answer;
    return answer;
}

// How often the dialog is told of progress: each time lets the program answer its events, which
// for every row of a long list would cost more than the work.
constexpr int stepsBetweenNotes = 256;

} // namespace

QString askSaveFile(QWidget* parent, const QString& title, const QString& suggestedName, const QString& filter,
                    const QString& suffix)
{
    if (saveFileAnswer())
        return saveFileAnswer()(title, suggestedName);
    // Nobody is there to choose while the system ends the program.
    if (unattended())
        return {};
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(parent, title, QDir(folder).filePath(suggestedName), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool askPrinter(QPrinter& printer, QWidget* parent)
{
    if (printerAnswer())
        return printerAnswer()(printer);
    if (unattended())
        return false;
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

SaveFileAnswer setSaveFileAnswer(SaveFileAnswer answer)
{
    return std::exchange(saveFileAnswer(), std::move(answer));
}

PrinterAnswer setPrinterAnswer(PrinterAnswer answer)
{
    return std::exchange(printerAnswer(), std::move(answer));
}

LongWork::LongWork(QWidget* parent, const QString& label, int steps)
    : dialog_(new QProgressDialog(label, QObject::tr("Cancel"), 0, std::max(steps, 1), parent)), steps_(steps)
{
    dialog_->setObjectName("Progress");
    dialog_->setWindowTitle(label);
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(500);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
}

LongWork::~LongWork()
{
    delete dialog_.data();
}

bool LongWork::step(int done)
{
    if (dialog_ && (done % stepsBetweenNotes == 0 || done >= steps_)) {
        dialog_->setValue(std::min(done, std::max(steps_, 1)));
        // Once shown, the dialog lets the program answer its events itself; before, only what
        // is not the user's input is answered, so that nothing the user does starts meanwhile.
        if (dialog_ && !dialog_->isVisible())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The dialog may have gone with its screen while the program answered its events.
    return dialog_ && !dialog_->wasCanceled();
}

} // namespace gui
