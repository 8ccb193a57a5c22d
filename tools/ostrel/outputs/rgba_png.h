// The one way an RGBA picture becomes a PNG file (colour type 6, 8 bits a
// channel), so that the encoder behind it can change in one place.
#pragma once

#include "outputs/png_writer.h"

#include <cstdint>
#include <span>
#include <string>

namespace ostrel {

// `rgba` holds width x height pixels of four bytes, top row first. Returns
// an empty string on success, else why the picture cannot be encoded.
std::string writeRgbaPng(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                         const PngByteWriter& write);

}  // namespace ostrel
