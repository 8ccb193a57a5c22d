// PNG files through libpng: every colour type and bit depth, interlaced or
// not, transparency from alpha channels and tRNS chunks; 16-bit samples
// keep their high byte. Palette files and grey files of 8 bits or fewer
// give their indices and colour table as well.
#pragma once

#include "readers/raster_image.h"

#include <cstdint>
#include <span>

namespace ostrel {

// The eight-byte PNG signature.
bool looksLikePng(std::span<const std::uint8_t> firstBytes);

// Never reads outside the bytes. A file that fails before its pixels gives
// an error; one that fails in its pixel data gives what was read, with the
// rest transparent black, and the failure as damage.
RasterReadResult readPng(std::span<const std::uint8_t> wholeFile);

}  // namespace ostrel
