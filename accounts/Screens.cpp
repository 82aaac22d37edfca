#include "accounts/Screens.h"

#include "accounts/Form11.h"
#include "accounts/Form2.h"
#include "accounts/Form3.h"
#include "platform/ui/Screens.h"

namespace accounts {

void registerScreens()
{
    ui::registerScreen(ui::ScreenId::Form2, [] { return new Form2; });
    ui::registerScreen(ui::ScreenId::Form3, [] { return new Form3; });
    ui::registerScreen(ui::ScreenId::Form11, [] { return new Form11; });
}

} // namespace accounts
