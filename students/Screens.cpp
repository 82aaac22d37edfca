#include "students/Screens.h"

namespace students {

void registerScreens()
{
    registerRecordScreens();
    registerListScreen();
}

} // namespace students
