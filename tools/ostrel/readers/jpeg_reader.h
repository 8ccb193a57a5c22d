// JPEG files through libjpeg: baseline and progressive, colour (YCbCr or
// RGB), grey, and four inks (CMYK or YCCK, Adobe's inverted inks, shown as
// RGB). Grey files give their levels as indices into a grey table as well.
// A picture whose EXIF block gives an orientation is turned as it says.
#pragma once

#include "readers/raster_image.h"

#include <cstdint>
#include <span>

namespace ostrel {

// The start-of-image marker and the first marker after it.
bool looksLikeJpeg(std::span<const std::uint8_t> firstBytes);

// Never reads outside the bytes. A file that fails before its pixels gives
// an error; data that breaks off or is corrupt gives what was read (libjpeg
// fills what it could not decode), with the rest transparent black where
// rows were never reached, and the failure as damage.
RasterReadResult readJpeg(std::span<const std::uint8_t> wholeFile);

}  // namespace ostrel
