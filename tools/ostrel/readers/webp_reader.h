// WebP files through libwebp: lossy, lossless and either with alpha, still
// or animated. A still picture is decoded at once; an animation gives its
// frames one at a time, each composed on the canvas with its offset, blend
// and dispose by libwebp's animation decoder, as browsers show it.
#pragma once

#include "readers/raster_frames.h"
#include "readers/raster_image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ostrel {

// "RIFF", a size, then "WEBP".
bool looksLikeWebp(std::span<const std::uint8_t> firstBytes);

struct WebpReadResult {
    std::optional<RasterImage> still;     // a picture of one frame
    std::optional<RasterFrames> animation;  // or the frames of an animation
    std::string error;                    // why the file cannot be used at all (one line, no name)
};

// Never reads outside the bytes. A still picture whose data breaks off
// gives the rows decoded before it, the rest transparent, with the damage
// said; an animation keeps its own copy of the bytes for its frames.
// Pictures of more than `mostPixels` are refused.
WebpReadResult readWebp(std::span<const std::uint8_t> wholeFile, std::uint64_t mostPixels = MaxRasterPixels);

}  // namespace ostrel
