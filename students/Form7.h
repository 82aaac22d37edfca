// The list of all students: a grid of every row of the student table as it was when the screen
// was loaded, a navigation bar that shares the grid's current row, and "Cancel" back to the main
// menu. Cells can be edited; a changed row is written back when the current row leaves it, and
// at the latest when the screen is unloaded. Whatever the records file refuses stays on the
// screen until the user chooses to drop it.
#pragma once

#include "gui/Screens.h"
#include "students/StudentListModel.h"

#include <cstddef>
#include <memory>

namespace Ui {
class Form7;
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

private:
    void moveTo(int row);
    // Takes in a cell still being typed, without moving the current row.
    void commitEditor();
    void tellNotWritten(StudentListModel::NotWritten& outcome);
    void refuseBinaryEdit(std::size_t size);

    std::unique_ptr<Ui::Form7> ui;
    StudentListModel* model_;
    bool closing_ = false;
};
