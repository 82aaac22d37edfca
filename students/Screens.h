// Puts this folder's screens in their slots.
#pragma once

namespace students {

void registerScreens();

// Admission, update and deletion (RecordScreens.cpp).
void registerRecordScreens();
// The list of all students (ListScreen.cpp).
void registerListScreen();

} // namespace students
