// Keys of the X keyboard as the stand-in's virtual-key codes.
#pragma once

#include <cstdint>

namespace win16::screen {

// The virtual-key code of an X key symbol (its unshifted symbol), 0 for
// keys the stand-in has no code for.
uint8_t virtualKey(unsigned long keysym);

}  // namespace win16::screen
