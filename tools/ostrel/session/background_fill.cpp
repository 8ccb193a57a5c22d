#include "session/background_fill.h"

#include "session/colour_setup.h"

#include <rastel/rastel.h>

namespace ostrel {

void paintBackground(Session& session, int depth, const Extent& area, std::uint8_t entry) {
    HBITMAP line = 0;
    HDC lineDC = 0;
    // At 256 colours the fill goes through a line bitmap as wide as the area.
    if (depth == 8 && session.makeLineBitmap(static_cast<std::int32_t>(area.width))) {
        line = session.lineBitmap();
        lineDC = session.lineDC();
    }
    XSETWINPARMS(1, line, session.dc(), lineDC, static_cast<std::int16_t>(area.height), 0, 0, 0,
                 static_cast<std::int32_t>(area.width));
    // The 16-colour line header has an even width; one more column keeps an
    // odd last column inside it.
    if (isSixteenColourDepth(depth)) INITVGADIB(static_cast<std::int32_t>(area.width) + 1, 1);
    ZTFILLRECT(0, 0, static_cast<std::int16_t>(area.width), static_cast<std::int16_t>(area.height), entry, 0, 0);
}

}  // namespace ostrel
