// The standard dialogs a screen asks through: where to save a file, which printer, and how far a
// long piece of work has come. Tests answer the first two in place of a window, as they answer
// the message boxes.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QPrinter;
class QProgressDialog;
class QWidget;

namespace gui {

// The file the user chose to save to, or an empty text when the user cancelled. The dialog
// opens in the user's documents folder with the suggested name, adds the suffix to a name
// typed without one, and asks before it replaces a file.
QString askSaveFile(QWidget* parent, const QString& title, const QString& suggestedName, const QString& filter,
                    const QString& suffix);
// The print dialog over the printer; false when the user cancelled.
bool askPrinter(QPrinter& printer, QWidget* parent);

// Answers each question in place of the dialog; an empty answer brings the dialog back. Each
// returns the answer it replaced.
using SaveFileAnswer = std::function<QString(const QString& title, const QString& suggestedName)>;
SaveFileAnswer setSaveFileAnswer(SaveFileAnswer answer);
using PrinterAnswer = std::function<bool(QPrinter& printer)>;
PrinterAnswer setPrinterAnswer(PrinterAnswer answer);

// A long piece of work over a number of steps: a progress dialog with a "Cancel" button comes
// up once the work has taken long enough to be worth one, and keeps every window of the program
// still until the work is done. Meanwhile the program goes on answering the system (repaints,
// the end of the session).
class LongWork {
public:
    LongWork(QWidget* parent, const QString& label, int steps);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Notes that this many steps are done; false once the user has cancelled.
    bool step(int done);

private:
    QPointer<QProgressDialog> dialog_;
    int steps_;
};

} // namespace gui
