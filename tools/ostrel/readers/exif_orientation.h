// The orientation an EXIF block gives a picture (its tag 0x0112), which
// cameras set instead of turning the pixels and which browsers honour, and
// the picture turned and mirrored as it says.
#pragma once

#include "readers/raster_image.h"

#include <cstdint>
#include <span>
#include <string>

namespace ostrel {

// The orientation (1-8) held by an APP1 segment's data ("Exif\0\0" and a
// TIFF structure); 1, as stored, when there is none or it is damaged.
int exifOrientation(std::span<const std::uint8_t> app1);

// What orientation 2-8 does, in words for `ostrel info`; empty for 1.
std::string orientationName(int orientation);

// Turns and mirrors the picture (pixels, indices, width and height) so that
// it shows as orientation `orientation` asks; 1 and values outside 1-8
// leave it as it is.
void applyOrientation(RasterImage& image, int orientation);

}  // namespace ostrel
