#include "accounts/Screens.h"

#include "accounts/Form2.h"
#include "platform/ui/Screens.h"

namespace accounts {

void registerScreens()
{
    ui::registerScreen(ui::ScreenId::Form2, [] { return new Form2; });
}

} // namespace accounts
