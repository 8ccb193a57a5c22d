// What every reader of a 24-bit-rows format must give, whatever the bytes:
// an image whose buffers match its size and whose indices all have a
// colour, or a reason; and not too slow to fuzz.
#pragma once

#include "readers/raster_image.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Larger pictures are read right but make each run slow.
constexpr uint64_t kMostRasterPixels = 1u << 18;

[[noreturn]] inline void rasterFinding(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

inline void checkRaster(const char* target, const ostrel::RasterReadResult& result) {
    if (!result.image) {
        if (result.error.empty()) rasterFinding(target, "no image and no reason");
        return;
    }
    const ostrel::RasterImage& image = *result.image;
    const size_t pixels = size_t{image.width} * image.height;
    if (image.width == 0 || image.height == 0 || image.width > ostrel::MaxRasterSide ||
        image.height > ostrel::MaxRasterSide)
        rasterFinding(target, "size outside the limits");
    if (image.rgba.size() != 4 * pixels) rasterFinding(target, "pixel bytes do not match the size");
    bool translucent = false;
    for (size_t i = 3; i < image.rgba.size(); i += 4) translucent |= image.rgba[i] != 255;
    if (translucent != image.hasAlpha) rasterFinding(target, "hasAlpha does not match the pixels");
    if (image.colourTable.size() > 256) rasterFinding(target, "colour table of more than 256 entries");
    if (image.indices.empty()) {
        if (!image.colourTable.empty()) rasterFinding(target, "a colour table without indices");
        return;
    }
    if (image.indices.size() != pixels) rasterFinding(target, "index count does not match the size");
    for (uint8_t index : image.indices)
        if (index >= image.colourTable.size()) rasterFinding(target, "an index without a colour");
}

}  // namespace fuzz
