/*
 * Turns an X key symbol into a one-byte code without keeping state: range tests handle the runs
 * whose codes are consecutive, and a switch takes the single keys.
 */
#include "screen/key_codes.h"

#include <X11/keysym.h>

namespace win16::screen {

uint8_t virtualKey(unsigned long keysym) {
    // Letters and digits are their upper-case characters.
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<uint8_t>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<uint8_t>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<uint8_t>(keysym);
    // The offset from the first key of the run carries over: XK_F5 gives 0x70 + 4 = 0x74. XK_F13
    // and above fail the test and end up as 0.
    if (keysym >= XK_F1 && keysym <= XK_F12) return static_cast<uint8_t>(0x70 + (keysym - XK_F1));
    // Keypad digits stay distinct from the top row: XK_KP_7 gives 0x67, XK_7 gives 0x37.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<uint8_t>(0x60 + (keysym - XK_KP_0));
    switch (keysym) {
        case XK_BackSpace: return 0x08;
        case XK_Tab: return 0x09;
        case XK_Return:
        case XK_KP_Enter: return 0x0D;
        // Left and right modifiers share one code, so a caller cannot tell which side was pressed.
        case XK_Shift_L:
        case XK_Shift_R: return 0x10;
        case XK_Control_L:
        case XK_Control_R: return 0x11;
        case XK_Alt_L:
        case XK_Alt_R: return 0x12;
        case XK_Pause: return 0x13;
        case XK_Caps_Lock: return 0x14;
        case XK_Escape: return 0x1B;
        case XK_space: return 0x20;
        case XK_Prior: return 0x21;
        case XK_Next: return 0x22;
        case XK_End: return 0x23;
        case XK_Home: return 0x24;
        case XK_Left: return 0x25;
        case XK_Up: return 0x26;
        case XK_Right: return 0x27;
        case XK_Down: return 0x28;
        case XK_Insert: return 0x2D;
        case XK_Delete: return 0x2E;
        case XK_KP_Multiply: return 0x6A;
        case XK_KP_Add: return 0x6B;
        case XK_KP_Subtract: return 0x6D;
        case XK_KP_Decimal: return 0x6E;
        case XK_KP_Divide: return 0x6F;
        case XK_Num_Lock: return 0x90;
        case XK_Scroll_Lock: return 0x91;
        // Screen::keyEvent relies on 0 here: such a press is queued only if it typed a printable
        // character, and never reaches Win16PressKey.
        default: return 0;
    }
}

}  // namespace win16::screen
