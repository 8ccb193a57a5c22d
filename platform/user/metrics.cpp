// GetSystemMetrics and GetDialogBaseUnits: sizes of the screen, of frames
// and icons, and the units of dialog templates.
#include "gdi/system_font.h"
#include "gdi/user_support.h"
#include "user/state.h"

namespace win16::user {

// Horizontal units come from the font's average character width, vertical ones from its height.
int32_t baseUnitX() { return gdi::font::averageWidth(); }
int32_t baseUnitY() { return gdi::font::kHeight; }

}  // namespace win16::user

using namespace win16::user;

extern "C" {

int16_t GetSystemMetrics(int16_t index) {
    int32_t width = 0, height = 0;
    {
        State& s = state();
        // Held because screenLocked may have to create the display. The block ends before the
        // switch, which needs only the two sizes.
        Hold hold(s.lock);
        win16::gdi::displaySize(screenLocked(s), width, height);
    }
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN: return static_cast<int16_t>(width);
        case SM_CYSCREEN: return static_cast<int16_t>(height);
        case SM_CYFULLSCREEN:
            // The height left under a caption, never negative: a 480-line screen gives 480 - 20 =
            // 460.
            return static_cast<int16_t>(height > kCaption ? height - kCaption : 0);  // below a caption
        case SM_CYCAPTION: return kCaption;
        case SM_CXBORDER:
        case SM_CYBORDER: return kBorder;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return kDialogFrame;
        case SM_CXFRAME:
        case SM_CYFRAME: return kFrame;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR: return 32;
        case SM_CYMENU: return 18;
        case SM_MOUSEPRESENT: return 0;
        default: return 0;
    }
}

// The horizontal unit goes in the low word, the vertical one in the high word.
int32_t GetDialogBaseUnits(void) { return MAKELONG(baseUnitX(), baseUnitY()); }

}  // extern "C"
