// Setting up the colour tables, and the table of squares that matching uses
// (or, after INITLUT16, the palette's 15-bit colour words).
#include <rastel/rastel.h>

#include "colour/colour_args.h"
#include "engine_state.h"

using rastel::State;
using rastel::colour::entryOf;
using rastel::colour::kEntries;

extern "C" {

// Identity mapping, no entry flagged, squares in place, and the far
// addresses of the four look-up tables for the 16-colour line packers.
int16_t XINITSQRTBL(void) {
    for (unsigned i = 0; i < kEntries; ++i) {
        State.ColorFlags[i] = 0;
        State.Lut[i] = static_cast<std::uint8_t>(i);
        State.BmpLut[i] = static_cast<std::uint8_t>(i);
        State.SquareTable[i] = static_cast<std::uint16_t>(i * i);
    }
    const rastel::BufferSelectors& buffers = rastel::bufferAddresses();
    for (unsigned t = 0; t < 4; ++t) {
        State.LutPointers[t].Segment = FAR_SELECTOR(buffers.Lut[t]);
        State.LutPointers[t].Offset = FAR_OFFSET(buffers.Lut[t]);
    }
    return 0;
}

uint16_t LOADSQR(int16_t index) {
    State.MatchIndex = State.SquareTable[entryOf(index)];
    return State.MatchIndex;
}

// Red in bits 10..14, green in 5..9, blue in 0..4, from 6-bit components.
int16_t INITLUT16(void) {
    for (unsigned i = 0; i < kEntries; ++i) {
        State.SquareTable[i] = static_cast<std::uint16_t>(((State.DacRed[i] & 0x3Eu) << 9) |
                                                          ((State.DacGreen[i] & 0x3Eu) << 4) | (State.DacBlue[i] >> 1));
    }
    return 0;
}

}  // extern "C"
