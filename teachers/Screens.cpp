#include "teachers/Screens.h"

#include "platform/ui/Screens.h"
#include "teachers/Form10.h"
#include "teachers/Form8.h"

namespace teachers {

void registerScreens()
{
    ui::registerScreen(ui::ScreenId::Form8, [] { return new Form8; });
    ui::registerScreen(ui::ScreenId::Form10, [] { return new Form10; });
}

} // namespace teachers
