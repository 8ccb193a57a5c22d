// What the rest of the stand-in tells the desktop screen (screen_loader.cpp).
#pragma once

#include <cstdint>

namespace win16::screen {

// After a drawing call on a followed display, outside the GDI lock: waits
// for the call's turn when the screen is paced.
void paceDraw();
// A display was just created: with WIN16_SCREEN=1 it is shown on the desktop.
void displayCreated(uint16_t display);
// Before a display is destroyed: the window takes its last picture and
// stops following it. Call it without the GDI lock.
void displayGoing(uint16_t display);
// What to do when the user closes the window (USER ends the session); the
// handler runs on the screen's own thread.
void whenClosed(void (*handler)());

}  // namespace win16::screen
