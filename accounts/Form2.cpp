#include "accounts/Form2.h"

Form2::Form2() : ui::Screen(ui::ScreenId::Form2)
{
    ui.setupUi(this);
}
