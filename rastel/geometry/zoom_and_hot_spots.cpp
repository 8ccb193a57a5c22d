// The caller's zoom mode number, kept but never interpreted, and the
// hot-spot switch that maps 256-colour lines through both look-up stages.
#include <rastel/rastel.h>

#include "engine_state.h"

using rastel::State;

extern "C" {

int16_t SETZOOMMODE(int16_t mode) {
    State.ZoomMode = mode;
    return 0;
}

int16_t GETZOOMMODE(void) { return State.ZoomMode; }

int16_t SETHOTSPOTS(int16_t flag) {
    State.HotSpots = flag != 0 ? 1 : 0;
    return 0;
}

}  // extern "C"
