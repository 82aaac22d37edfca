/*
 * Gives gui::registerScreen a factory for each of four screen ids, so Form5, Form6, Form7 and
 * Form9 are each built new by their own lambda whenever that lambda is called.
 */
#include "students/Screens.h"

#include "gui/Screens.h"
#include "students/Form5.h"
#include "students/Form6.h"
#include "students/Form7.h"
#include "students/Form9.h"

namespace students {

void registerScreens()
{
    gui::registerScreen(gui::ScreenId::Form5, [] { return new Form5; });
    gui::registerScreen(gui::ScreenId::Form6, [] { return new Form6; });
    gui::registerScreen(gui::ScreenId::Form7, [] { return new Form7; });
    gui::registerScreen(gui::ScreenId::Form9, [] { return new Form9; });
}

} // namespace students
