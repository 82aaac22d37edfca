#include "students/Screens.h"

namespace students {

void registerScreens()
{
}

} // namespace students
