// Puts this folder's screens in their slots.
#pragma once

namespace students {

void registerScreens();

} // namespace students
