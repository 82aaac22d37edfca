// The list of all students: every row of the student table in a grid, as any list screen shows
// its table (ListScreen).
#pragma once

#include "students/ListScreen.h"

#include <memory>

namespace Ui {
class Form7;
}

class Form7 : public ListScreen {
    Q_OBJECT
public:
    Form7();
    ~Form7() override;

private:
    std::unique_ptr<Ui::Form7> ui;
};
