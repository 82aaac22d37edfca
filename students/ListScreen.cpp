#include "students/Form7.h"
#include "students/Screens.h"

namespace students {

void registerListScreen()
{
    ui::registerScreen(ui::ScreenId::Form7, [] { return new Form7; });
}

} // namespace students
