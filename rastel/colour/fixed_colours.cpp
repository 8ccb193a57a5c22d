// The colour tables that ship in the library's data.
#include "engine_state.h"

namespace rastel {

// The twenty static colours of the Windows system palette, 6-bit red, green,
// blue: entries 0..9 are slots 0..9, entries 10..19 slots 255 down to 246.
const std::uint8_t SystemColorTable[20][3] = {
    {0, 0, 0},    {47, 0, 0},   {0, 47, 0},   {47, 47, 0},  {0, 0, 47},   {47, 0, 47},  {0, 47, 47},
    {47, 47, 47}, {47, 54, 47}, {41, 50, 59}, {63, 63, 63}, {0, 63, 63},  {63, 0, 63},  {0, 0, 63},
    {63, 63, 0},  {0, 63, 0},   {63, 0, 0},   {32, 32, 32}, {40, 40, 41}, {63, 62, 59},
};

// The sixteen colours of the VGA 16-colour display, 8-bit.
const VgaColours VgaColorTable = {
    // blue
    {0, 0, 0, 0, 128, 128, 128, 128, 192, 0, 0, 0, 255, 255, 255, 255},
    // green
    {0, 0, 128, 128, 0, 0, 128, 128, 192, 0, 255, 255, 0, 0, 255, 255},
    // red
    {0, 128, 0, 128, 0, 128, 0, 128, 192, 255, 0, 255, 0, 255, 0, 255},
};

}  // namespace rastel
