// Start-up: what the program sets once before its first screen, and the first screen itself.
#pragma once

namespace shell {

// The application title, the font map, the pictures, and every screen in its slot.
void initApplication();

// Loads and shows the start-up screen; the event loop does the rest.
void start();

} // namespace shell
