/*
 * Maps one key press to one action in two steps: the typed character is looked up first, and the
 * key code counts only when no character came with it. No state is kept, and a press that neither
 * step knows gives None.
 */
#include "desktop/viewer_keys.h"

namespace ostrel {

ViewerAction viewerAction(std::uint8_t key, char character) {
    using A = ViewerAction;
    // Characters and key codes are separate numberings, hence two switches: a typed 'm' has the
    // value 0x6D and means Mosaic, while key code 0x6D without a character means ZoomOut.
    switch (character) {
        case 'n': return A::NextFrame;
        case 'N': return A::PreviousFrame;
        case 'p': return A::PlayPause;
        case '+': return A::ZoomIn;
        case '-': return A::ZoomOut;
        case '0': return A::FitWindow;
        case '1': return A::ActualSize;
        case 'h': return A::ScrollLeft;
        case 'j': return A::ScrollDown;
        case 'k': return A::ScrollUp;
        case 'l': return A::ScrollRight;
        case 'd': return A::NextDepth;
        case 'b': return A::BrightnessDown;
        case 'B': return A::BrightnessUp;
        case 'c': return A::ContrastDown;
        case 'C': return A::ContrastUp;
        case 'g': return A::Grey;
        case 'm': return A::Mosaic;
        case 'r': return A::AsRead;
        case 'f': return A::Fade;
        case 'i': return A::Info;
        case 's': return A::Save;
        case 'q': return A::Quit;
        default: break;
    }
    if (character != 0) return A::None;  // other characters do nothing, whatever their key
    switch (key) {
        case 0x27:  // Right
        case 0x20:  // Space
        case 0x22:  // Page Down
            return A::NextFile;
        case 0x25:  // Left
        case 0x08:  // BackSpace
        case 0x21:  // Page Up
            return A::PreviousFile;
        case 0x24: return A::FirstFile;   // Home
        case 0x23: return A::LastFile;    // End
        case 0x26: return A::ScrollUp;    // Up
        case 0x28: return A::ScrollDown;  // Down
        // The keypad signs matter here only when they arrive without a character; with one, the
        // first switch has already answered.
        case 0x6B: return A::ZoomIn;      // keypad +
        case 0x6D: return A::ZoomOut;     // keypad -
        case 0x1B: return A::Escape;
        default: return A::None;
    }
}

}  // namespace ostrel
