// The viewer's PCX decode: the file positioned at the first coded byte,
// XDISKPARMS, then XPCX2RAW for each scan line with all its planes, the
// bytes taken out of the TGA buffer and the planes arranged into pixels.
#pragma once

#include "readers/pcx_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

struct PcxPixels {
    // One byte per pixel, rows top first: palette indices, or for true
    // colour three bytes per pixel, red, green and blue.
    std::vector<std::uint8_t> pixels;
    std::uint32_t linesDecoded = 0;  // whole scan lines the coded data gave
    std::uint64_t codedBytesUsed = 0;
};

// Decodes from the open file `fd` (a DOS handle of the stand-in). Rows the
// data does not reach stay 0; without `keepPixels` only the counts are
// kept. Returns an error when the file cannot be positioned.
std::string decodePcxPixels(int fd, const PcxFile& pcx, PcxPixels& out, bool keepPixels = true);

}  // namespace ostrel
