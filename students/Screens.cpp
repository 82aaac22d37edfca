#include "students/Screens.h"

#include "platform/ui/Screens.h"
#include "students/Form5.h"
#include "students/Form6.h"
#include "students/Form7.h"
#include "students/Form9.h"

namespace students {

void registerScreens()
{
    ui::registerScreen(ui::ScreenId::Form5, [] { return new Form5; });
    ui::registerScreen(ui::ScreenId::Form6, [] { return new Form6; });
    ui::registerScreen(ui::ScreenId::Form7, [] { return new Form7; });
    ui::registerScreen(ui::ScreenId::Form9, [] { return new Form9; });
}

} // namespace students
