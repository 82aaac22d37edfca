#include "students/Screens.h"

namespace students {

void registerRecordScreens()
{
}

} // namespace students
