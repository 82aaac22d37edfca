/*
 * Registers a factory with gui for each of the three teacher screens. Each factory builds a new
 * screen with new when called.
 */
#include "teachers/Screens.h"

#include "gui/Screens.h"
#include "teachers/Form10.h"
#include "teachers/Form12.h"
#include "teachers/Form8.h"

namespace teachers {

void registerScreens()
{
    gui::registerScreen(gui::ScreenId::Form8, [] { return new Form8; });
    gui::registerScreen(gui::ScreenId::Form10, [] { return new Form10; });
    gui::registerScreen(gui::ScreenId::Form12, [] { return new Form12; });
}

} // namespace teachers
