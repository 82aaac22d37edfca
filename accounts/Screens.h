// Puts this folder's screens in their slots.
#pragma once

namespace accounts {

void registerScreens();

} // namespace accounts
