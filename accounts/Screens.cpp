/*
 * Registers, under each screen's id, a factory that makes the log-in, password reset or sign-up
 * screen.
 */
#include "accounts/Screens.h"

#include "accounts/Form11.h"
#include "accounts/Form2.h"
#include "accounts/Form3.h"
#include "gui/Screens.h"

namespace accounts {

void registerScreens()
{
    gui::registerScreen(gui::ScreenId::Form2, [] { return new Form2; });
    gui::registerScreen(gui::ScreenId::Form3, [] { return new Form3; });
    gui::registerScreen(gui::ScreenId::Form11, [] { return new Form11; });
}

} // namespace accounts
