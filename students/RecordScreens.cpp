/*
 * Gives ui::registerScreen a factory for each of three screen ids; each lambda makes a new Form5,
 * Form6 or Form9 when it is called.
 */
#include "students/Form5.h"
#include "students/Form6.h"
#include "students/Form9.h"
#include "students/Screens.h"

namespace students {

void registerRecordScreens()
{
    ui::registerScreen(ui::ScreenId::Form5, [] { return new Form5; });
    ui::registerScreen(ui::ScreenId::Form6, [] { return new Form6; });
    ui::registerScreen(ui::ScreenId::Form9, [] { return new Form9; });
}

} // namespace students
