// The display's colour mode and the transparent colour.
#include <rastel/rastel.h>

#include "colour/colour_args.h"
#include "engine_state.h"

using rastel::State;
using rastel::colour::lowByte;

extern "C" {

int16_t GETCOLORDEPTH(int16_t mode) {
    State.ColorDepth = static_cast<std::uint16_t>(mode);
    return 0;
}

// Mode 1 names the transparent colour as an image pixel value, so it is
// carried through both mapping stages; any other nonzero mode takes the
// index as an output value; mode 0 switches transparency off.
int16_t SETTRANSCOLORIDX(int16_t mode, int16_t index) {
    State.TransparentIndex = lowByte(index);
    State.TransparentMode = lowByte(mode);
    if (State.TransparentMode == 1) State.TransparentIndex = State.BmpLut[State.Lut[State.TransparentIndex]];
    return 0;
}

}  // extern "C"
