// Windows bitmap files: the OS/2 core header and the Windows 3, V4 and V5
// headers; 1, 4 and 8 bits through a colour table, 16, 24 and 32 bits
// direct (5-5-5, blue-green-red, or the header's bit masks with alpha where
// a mask names it); uncompressed, RLE8 and RLE4; rows bottom-up or, with a
// negative height, top-down.
#pragma once

#include "readers/raster_image.h"

#include <cstdint>
#include <span>

namespace ostrel {

// "BM", and where the bytes reach that far an info header of at least the
// core header's 12 bytes.
bool looksLikeBmp(std::span<const std::uint8_t> firstBytes);

// Never reads outside the bytes. Pixel data cut short and RLE moves past the
// bitmap's end are damage: what is missing stays transparent black. Pixels
// that RLE moves and early line ends skip are transparent too; what a run
// puts past its row's end is dropped.
RasterReadResult readBmp(std::span<const std::uint8_t> wholeFile);

}  // namespace ostrel
