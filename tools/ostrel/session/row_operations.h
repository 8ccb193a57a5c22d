// The viewer's changes of a 24-bit bitmap through the library's row
// operations: brightness, contrast, true grey and the 2 x 2 mosaic.
#pragma once

#include "session/true_colour_bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

struct RowOperation {
    enum class Kind {
        Brightness,
        Contrast,
        Grey,
        Mosaic
    } kind = Kind::Grey;
    std::uint16_t percent = 100;  // brightness and contrast
    std::uint16_t mask = 7;       // channels: 1 blue, 2 green, 4 red
};

// "brightness 90", "grey", with the channels when not all three.
std::string describe(const RowOperation& op);

// Why the operations cannot change a picture this wide (the library's row
// buffer bounds them); empty when they can.
std::string checkWidth(const std::vector<RowOperation>& ops, std::uint32_t width);

// Every row in storage order, as the viewer calls the exports; the mosaic
// takes rows in pairs from the bottom.
void apply(const RowOperation& op, const TrueColourBitmap& bitmap);

}  // namespace ostrel
