// The list of all students: a grid of every row of the student table as it was when the screen
// was loaded, a navigation bar that shares the grid's current row, and "Cancel" back to the main
// menu. Cells can be edited; a changed row is written back when the current row leaves it. When
// the screen goes with a change not written yet, the user chooses to save it, throw it away or
// stay; whatever the records file refuses stays on the screen until the user chooses to drop it.
// When the system ends the program, what cannot be written is kept in a file of the account's
// own, and the next opening of the list offers it back.
//
// As in any grid of records, a click on a heading sorts the rows by that field (a second click
// the other way), Ctrl+F opens a find bar at the foot of the grid that narrows the rows to those
// holding what is typed, and the grid's context menu exports the rows as shown to a CSV file,
// prints them or exports them to a PDF file. The current row stays with its student through all
// of it.
#pragma once

#include "gui/Screens.h"
#include "gui/TablePrint.h"
#include "students/StudentListModel.h"

#include <cstddef>
#include <memory>
#include <vector>

class QMenu;
class QPagedPaintDevice;
class QPrinter;

namespace Ui {
class Form7;
}

namespace gui {
class FindBar;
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

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Each column as wide as its heading and the values of the first page and of a sample of the
    // rest, the grid's spare width shared out among them.
    void sizeColumns();
    void sortBy(int column, Qt::SortOrder order);
    void openFind();
    void find(const QString& text);
    void closeFind();
    void keepOnlyCurrentSelected();
    // After the rows were rearranged: the grid shows the current row, or makes the first row
    // current where its student is no longer shown.
    void keepCurrentRow(int column);
    void exportCsv();
    void print();
    void exportPdf();
    gui::Printed printList(QPagedPaintDevice& printer);
    bool isRecordsFile(const QString& path);
    void moveTo(int row);
    // Takes in a cell still being typed, without moving the current row.
    void commitEditor();
    void tellNotWritten(StudentListModel::NotWritten& outcome);
    // Asks what becomes of the changes not written yet; true when the screen may go.
    bool letGo();
    // Offers the changes kept from an earlier run, if any.
    void offerKept();
    // Keeps what is typed and not written where the next opening of the list finds it, and takes
    // out of there what this list took from it before.
    void keepTyped();
    void refuseBinaryEdit(std::size_t size);

    std::unique_ptr<Ui::Form7> ui;
    StudentListModel* model_;
    gui::FindBar* findBar_;
    QMenu* menu_;
    bool closing_ = false;
    // What this list took from the kept changes, or put there: its to replace.
    std::vector<store::KeptRow> kept_;
};
