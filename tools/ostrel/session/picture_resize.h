// The viewer's resize of a decoded picture with ZTXRESIZE, one destination
// row a call (its source row from READYPT), at 8 bits on the memory image
// and at 24 bits on a true-colour copy of it, both in global memory; a
// picture held at full colour is resized at 24 bits from its own bitmap.
#pragma once

#include "session/render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// The capacities of the library's maps, and the widest source whose 24-bit
// offsets fit its 16-bit column map.
constexpr std::uint32_t MaxResizeWidth = 8320;
constexpr std::uint32_t MaxResizeHeight = 4096;
constexpr std::uint32_t MaxResizeSourceWidth = 21845;

struct ResizedPicture {
    std::uint32_t width = 0, height = 0;
    // The resized bitmap the viewer holds: a packed 256-colour bitmap, or
    // for a picture held at full colour its 24-bit bitmap (40-byte head).
    std::vector<std::uint8_t> memoryImage;
    std::uint32_t memoryHeadBytes = 1064;
    std::vector<std::uint8_t> trueColourRgb;  // the 24-bit copy as RGB, top row first
};

// Returns an empty string, or why the picture cannot be resized.
std::string resizePicture(const Picture& picture, std::uint32_t width, std::uint32_t height, ResizedPicture& out);

}  // namespace ostrel
