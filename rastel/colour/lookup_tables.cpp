// The four look-up tables, written one entry at a time. Each has a plain half
// (entries 0..255) and an X half (256..511).
#include <rastel/rastel.h>

#include "colour/colour_args.h"
#include "engine_state.h"

using rastel::State;
using rastel::colour::kXHalf;
using rastel::colour::lowByte;

namespace {

// A look-up table index is bounded by the whole table, halves included: 256
// to 511 given to a plain export reach the X half, as in the original layout
// of one 512-byte table.
unsigned tableEntry(unsigned index) { return index & (rastel::kLutSize - 1); }

int16_t storePlain(std::uint8_t (&table)[rastel::kLutSize], int16_t index, int16_t value) {
    table[tableEntry(static_cast<unsigned>(index))] = lowByte(value);
    return 0;
}

int16_t storeX(std::uint8_t (&table)[rastel::kLutSize], int16_t index, int16_t value) {
    table[tableEntry(kXHalf + static_cast<unsigned>(index))] = lowByte(value);
    return 0;
}

}  // namespace

extern "C" {

int16_t UPDATELUT(int16_t index, int16_t value) { return storePlain(State.Lut, index, value); }
int16_t UPDATEBMP(int16_t index, int16_t value) { return storePlain(State.BmpLut, index, value); }
int16_t UPDATELUT2(int16_t index, int16_t value) { return storePlain(State.Lut2, index, value); }
int16_t UPDATEBMP2(int16_t index, int16_t value) { return storePlain(State.BmpLut2, index, value); }
int16_t UPDATEXLUT(int16_t index, int16_t value) { return storeX(State.Lut, index, value); }
int16_t UPDATEXBMP(int16_t index, int16_t value) { return storeX(State.BmpLut, index, value); }
int16_t UPDATEXLUT2(int16_t index, int16_t value) { return storeX(State.Lut2, index, value); }
int16_t UPDATEXBMP2(int16_t index, int16_t value) { return storeX(State.BmpLut2, index, value); }

// The value an image pixel has after both stages of the 256-colour mapping;
// the first stage's byte is a palette entry of the second's plain half.
int16_t GETCOLORLUTIDX(int16_t index) { return State.BmpLut[State.Lut[tableEntry(static_cast<unsigned>(index))]]; }

}  // extern "C"
