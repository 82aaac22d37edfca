// The list of all teachers: every row of the teacher table in a grid, sorted, found, exported,
// printed and edited as the list of students is (ListScreen).
#pragma once

#include "students/ListScreen.h"

#include <memory>

namespace Ui {
class Form12;
}

class Form12 : public ListScreen {
    Q_OBJECT
public:
    Form12();
    ~Form12() override;

private:
    std::unique_ptr<Ui::Form12> ui;
};
