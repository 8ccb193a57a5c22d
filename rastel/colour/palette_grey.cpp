// Grey value of a palette entry.
#include <rastel/rastel.h>

#include "colour/colour_args.h"
#include "engine_state.h"

using rastel::State;
using rastel::colour::entryOf;

extern "C" {

// Weights 38, 77 and 13 sum to 128, so the grey keeps the entry's scale and
// white stays white.
int16_t XPAL2GRY(int16_t index) {
    const std::uint8_t i = entryOf(index);
    State.MatchIndex = static_cast<std::uint16_t>(
        (38u * State.DacRed[i] + 77u * State.DacGreen[i] + 13u * State.DacBlue[i]) / 128u);
    return static_cast<int16_t>(State.MatchIndex);
}

}  // extern "C"
