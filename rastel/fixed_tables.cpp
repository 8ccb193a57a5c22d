// Fixed tables of the decoder and the line output.
#include "engine_state.h"

namespace rastel {

const std::uint16_t CodeMasks[12] = {1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095};

// Row step of interlace passes 0 to 3, then a zero.
const std::uint8_t InterlaceSteps[5] = {8, 8, 4, 2, 0};

}  // namespace rastel
