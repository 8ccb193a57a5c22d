// The viewer stand-in's PNG reader (libpng behind it) over arbitrary bytes.
#include "raster_checks.h"

#include "readers/png_reader.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 24) {
        // The IHDR chunk's width and height, big-endian, right after the
        // signature and the chunk's length and name.
        const auto big = [&](size_t at) {
            return uint64_t{data[at]} << 24 | uint64_t{data[at + 1]} << 16 | uint64_t{data[at + 2]} << 8 | data[at + 3];
        };
        if (big(16) * big(20) > fuzz::kMostRasterPixels) return 0;
    }
    fuzz::checkRaster("png_fuzzer", ostrel::readPng(std::span<const uint8_t>(data, size)));
    return 0;
}
