// Escape: polled once per decoded line, and on request by the viewer.
#include "core/escape.h"

#include <rastel/rastel.h>
#include <win16/keyboard.h>

#include "engine_state.h"

namespace rastel {

void testEscape() {
    // The key state is asked only when input is pending, so an idle user
    // costs one cheap query per line.
    if (GetInputState() && GetAsyncKeyState(VK_ESCAPE) != 0) {
        State.AbortFlag = 1;
        State.EscapeFlag = 1;
    }
}

}  // namespace rastel

extern "C" int16_t CHKESCKEY(void) {
    GetKeyboardState(rastel::State.KeyState);
    // The down bit only: the toggle bit flips at every press and would keep
    // answering 999 after one press and release.
    return (rastel::State.KeyState[VK_ESCAPE] & 0x80) ? 999 : 0;
}
