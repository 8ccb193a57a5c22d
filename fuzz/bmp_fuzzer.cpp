// The viewer stand-in's BMP reader over arbitrary bytes.
#include "raster_checks.h"

#include "readers/bmp_reader.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (size >= 26) {
        // The picture's size, as the core header or a longer one gives it.
        const auto word = [&](size_t at) { return int64_t{data[at]} | int64_t{data[at + 1]} << 8; };
        const auto signedLong = [&](size_t at) {
            return int64_t{int32_t(uint32_t(word(at)) | uint32_t(word(at + 2)) << 16)};
        };
        const bool core = word(14) == 12;
        const int64_t width = core ? word(18) : signedLong(18);
        int64_t height = core ? word(20) : signedLong(22);
        if (height < 0) height = -height;
        if (width > 0 && uint64_t(width) * uint64_t(height) > fuzz::kMostRasterPixels) return 0;
    }
    fuzz::checkRaster("bmp_fuzzer", ostrel::readBmp(bytes));
    return 0;
}
