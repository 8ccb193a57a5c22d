// Pictures of several frames whose pixels the viewer's own readers decode:
// an animated WebP file (each frame composed on its canvas, as browsers
// compose it) or a TIFF file of several pages. What the file says of each
// frame is read at once; the pixels of a frame when it is asked for.
#pragma once

#include "readers/raster_image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

// Gives frame k as one picture. Asked for in order, each frame costs one
// frame's decode; going back may start again from the first.
class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    virtual RasterReadResult frame(std::size_t k) = 0;
};

struct RasterFrameInfo {
    std::uint32_t width = 0, height = 0;
    std::uint32_t delayMilliseconds = 0;  // 0 where the file gives none (TIFF pages)
    std::string detail;  // what else `ostrel info` says of it (its place, blend and dispose)
};

struct RasterFrames {
    std::vector<RasterFrameInfo> frames;  // at least one
    // Frames timed to follow one another (an animation), or pages.
    bool animation = false;
    // How many times the animation plays through: 0 for ever; 1 for pages.
    std::uint32_t plays = 1;
    // One line for `ostrel info`, e.g. "WebP, animation, lossy, alpha".
    std::string description;
    // Whether the file says its frames may be transparent.
    bool hasAlpha = false;
    // What was lost of the file as a whole (frames cut off its end); said
    // with every frame shown.
    std::string damage;
    std::shared_ptr<FrameDecoder> decoder;

    RasterReadResult frame(std::size_t k) const {
        if (!decoder || k >= frames.size()) return {std::nullopt, "no such frame"};
        return decoder->frame(k);
    }
};

}  // namespace ostrel
