#include "students/Screens.h"

namespace students {

void registerListScreen()
{
}

} // namespace students
