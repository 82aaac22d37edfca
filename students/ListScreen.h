// A list screen: a grid of every row of a table as it was when the screen was loaded, a
// navigation bar that shares the grid's current row, and "Cancel" back to the main menu. Cells can
// be edited; a changed row is written back when the current row leaves it. When the screen goes
// with a change not written yet, the user chooses to save it, throw it away or stay; whatever the
// records file refuses stays on the screen until the user chooses to drop it. When the system
// ends the program, what cannot be written is kept in a file of the account's own, and the next
// opening of the list offers it back.
//
// The grid sorts, finds, exports and prints as any grid of records does (gui::RecordGrid); the
// screen owns the rows (StudentListModel) and tells the user what became of them. The list of
// students (Form7) and the list of teachers (Form12) are each one, with a design of their own.
#pragma once

#include "gui/Screens.h"
#include "students/StudentListModel.h"

#include <string_view>
#include <vector>

class QPushButton;
class QTableView;

namespace gui {
class DataControl;
class FindBar;
class RecordGrid;
} // namespace gui

class ListScreen : public gui::Screen {
    Q_OBJECT
public:
    // What the list holds, as its boxes and its paper name it.
    struct Words {
        // "student", "students": in the boxes.
        QString one;
        QString many;
        // On paper, and the exported file's suggested name.
        QString title;
        QString fileName;
        // The kept changes' file (store::KeptEdits).
        const char* keptList;
    };

    // The data control opens the table while the screen is loaded, before it is displayed.
    void Form_Load() override;
    void Command1_Click();

    void writePending() override;

protected:
    ListScreen(gui::ScreenId id, const store::ListedTable& table, Words words);
    // Wires the design's controls, once the screen's constructor has built them.
    void setUpList(QTableView* grid, gui::DataControl* bar, gui::FindBar* findBar, QPushButton* cancel);

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tellNotWritten(StudentListModel::NotWritten& outcome);
    // The current row's changes, with an undo.
    void showHistory();
    // Asks what becomes of the changes not written yet; true when the screen may go.
    bool letGo();
    // Offers the changes kept from an earlier run, if any.
    void offerKept();
    // Keeps what is typed and not written where the next opening of the list finds it, and takes
    // out of there what this list took from it before.
    void keepTyped();

    Words words_;
    // The table as the history names it.
    std::string_view historyTable_;
    StudentListModel* model_;
    gui::RecordGrid* grid_ = nullptr;
    bool closing_ = false;
    // What this list took from the kept changes, or put there: its to replace.
    std::vector<store::KeptRow> kept_;
};
