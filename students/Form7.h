// The list of all students: a grid of every row of the student table as it was when the screen
// was loaded, a navigation bar that shares the grid's current row, and "Cancel" back to the main
// menu. Cells can be edited; a changed row is written back when the current row leaves it. When
// the screen goes with a change not written yet, the user chooses to save it, throw it away or
// stay; whatever the records file refuses stays on the screen until the user chooses to drop it.
// When the system ends the program, what cannot be written is kept in a file of the account's
// own, and the next opening of the list offers it back.
//
// The grid sorts, finds, exports and prints as any grid of records does (gui::RecordGrid); the
// screen owns the rows (StudentListModel) and tells the user what became of them.
#pragma once

#include "gui/Screens.h"
#include "students/StudentListModel.h"

#include <memory>
#include <vector>

namespace Ui {
class Form7;
}

namespace gui {
class RecordGrid;
}

class Form7 : public gui::Screen {
    Q_OBJECT
public:
    Form7();
    ~Form7() override;

    // The data control opens the table while the screen is loaded, before it is displayed.
    void Form_Load() override;
    void Command1_Click();

    void writePending() override;
    // The current student's history, with its undo.
    void showHistory();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tellNotWritten(StudentListModel::NotWritten& outcome);
    // Asks what becomes of the changes not written yet; true when the screen may go.
    bool letGo();
    // Offers the changes kept from an earlier run, if any.
    void offerKept();
    // Keeps what is typed and not written where the next opening of the list finds it, and takes
    // out of there what this list took from it before.
    void keepTyped();

    std::unique_ptr<Ui::Form7> ui;
    StudentListModel* model_;
    gui::RecordGrid* grid_;
    bool closing_ = false;
    // What this list took from the kept changes, or put there: its to replace.
    std::vector<store::KeptRow> kept_;
};
