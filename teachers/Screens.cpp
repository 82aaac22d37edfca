#include "teachers/Screens.h"

namespace teachers {

void registerScreens()
{
}

} // namespace teachers
