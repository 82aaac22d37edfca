// Puts this folder's screens in their slots.
#pragma once

namespace teachers {

void registerScreens();

} // namespace teachers
