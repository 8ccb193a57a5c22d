// The viewer stand-in's WebP reader (libwebp behind it) over arbitrary
// bytes: a still picture, or the frames of an animation, each checked as
// the other readers' pictures are, asked for in order, then one again from
// the start, as the viewer steps back.
#include "raster_checks.h"

#include "readers/webp_reader.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace {

// Frames past these are not decoded: each costs the canvas.
constexpr std::size_t kMostFrames = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ostrel::WebpReadResult read =
        ostrel::readWebp(std::span<const uint8_t>(data, size), fuzz::kMostRasterPixels);
    if (read.still) {
        fuzz::checkRaster("webp_fuzzer", {read.still, {}});
        return 0;
    }
    if (!read.animation) {
        if (read.error.empty()) fuzz::rasterFinding("webp_fuzzer", "no picture and no reason");
        return 0;
    }
    const ostrel::RasterFrames& frames = *read.animation;
    if (frames.frames.empty()) fuzz::rasterFinding("webp_fuzzer", "an animation of no frames");
    const std::size_t shown = std::min(frames.frames.size(), kMostFrames);
    for (std::size_t k = 0; k < shown; ++k) {
        const ostrel::RasterReadResult frame = frames.frame(k);
        fuzz::checkRaster("webp_fuzzer", frame);
        if (frame.image && (frame.image->width != frames.frames[k].width || frame.image->height != frames.frames[k].height))
            fuzz::rasterFinding("webp_fuzzer", "a frame of another size than the canvas");
    }
    fuzz::checkRaster("webp_fuzzer", frames.frame(0));
    if (frames.frame(frames.frames.size()).image) fuzz::rasterFinding("webp_fuzzer", "a frame past the last");
    return 0;
}
