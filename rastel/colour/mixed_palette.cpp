// The palette of mixed colours that dithered 16-colour output draws from.
#include <rastel/rastel.h>

#include "engine_state.h"

using rastel::State;

extern "C" {

// Entry 16h+l is the average of VGA colours h and l in the 6-bit scale:
// a look-up entry holding it draws h on even pixels and l on odd ones.
int16_t INITVGADIBLUT(void) {
    const rastel::VgaColours& vga = rastel::VgaColorTable;
    auto mix = [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(((a + b) >> 1) >> 2); };
    for (unsigned h = 0; h < 16; ++h) {
        for (unsigned l = 0; l < 16; ++l) {
            const unsigned entry = 16 * h + l;
            State.DacRed[entry] = mix(vga.Red[l], vga.Red[h]);
            State.DacGreen[entry] = mix(vga.Green[l], vga.Green[h]);
            State.DacBlue[entry] = mix(vga.Blue[l], vga.Blue[h]);
        }
    }
    return 0;
}

}  // extern "C"
