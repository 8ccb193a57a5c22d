// TIFF files through libtiff: RGB, RGBA, grey, palette and the other
// photometric kinds libtiff's RGBA interface reads, at 1 to 16 bits, in
// strips or tiles, with every compression libtiff has (LZW, deflate,
// PackBits, JPEG, ...). A file of several pages gives each page as a frame,
// each at its own size.
#pragma once

#include "readers/raster_frames.h"
#include "readers/raster_image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ostrel {

// "II*\0" or "MM\0*" (and BigTIFF's "II+\0", "MM\0+").
bool looksLikeTiff(std::span<const std::uint8_t> firstBytes);

struct TiffReadResult {
    std::optional<RasterImage> page;     // a file of one page
    std::optional<RasterFrames> pages;   // or its pages, decoded one at a time
    std::string error;                   // why the file cannot be used at all (one line, no name)
};

// Never reads outside the bytes. Colours come unassociated from their
// alpha; rows from the top, as the file's orientation says. A page whose
// data breaks off gives the strips or tiles decoded before it, the rest
// transparent, with the damage said. Libtiff's messages go into the error
// or damage, never to standard error.
// Pages of more than `mostPixels` are refused.
TiffReadResult readTiff(std::span<const std::uint8_t> wholeFile, std::uint64_t mostPixels = MaxRasterPixels);

}  // namespace ostrel
