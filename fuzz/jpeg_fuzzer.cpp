// The viewer stand-in's JPEG reader (libjpeg behind it) over arbitrary
// bytes.
#include "raster_checks.h"

#include "readers/jpeg_reader.h"

#include <cstdint>
#include <span>

namespace {

// The size in the first start-of-frame marker (0xFFC0 to 0xFFCF but for
// the table markers C4, C8 and CC), walking the marker segments from the
// start of the image as libjpeg does; 0 when there is none.
uint64_t framePixels(const uint8_t* data, size_t size) {
    size_t i = 2;
    while (i + 9 <= size && data[i] == 0xFF) {
        const uint8_t m = data[i + 1];
        if (m == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if ((m & 0xF0) == 0xC0 && m != 0xC4 && m != 0xC8 && m != 0xCC)
            return (uint64_t{data[i + 5]} << 8 | data[i + 6]) * (uint64_t{data[i + 7]} << 8 | data[i + 8]);
        i += 2 + (size_t{data[i + 2]} << 8 | data[i + 3]);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger pictures only make runs slow.
    if (framePixels(data, size) > fuzz::kMostRasterPixels) return 0;
    fuzz::checkRaster("jpeg_fuzzer", ostrel::readJpeg(std::span<const uint8_t>(data, size)));
    return 0;
}
