// What the benchmark needs to know of a GIF file's first image, taken from
// the viewer stand-in's GIF reader: its geometry, the colours that apply to
// it and where its coded data lies.
#pragma once

#include "readers/gif_file.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace bench {

using ostrel::Rgb;

struct GifLayout {
    std::uint16_t width = 0, height = 0;
    bool interlaced = false;
    std::uint8_t minCodeSize = 0;    // the LZW minimum code size byte
    std::uint64_t dataOffset = 0;    // file offset of the first sub-block's length byte
    std::uint64_t dataLength = 0;    // bytes of the sub-blocks up to, not including, the terminator
    std::array<Rgb, 256> colours{};  // local table, else global, else a grey ramp; black beyond
};

// The layout of the first image; false, with the reason in `error`, when the
// file has no whole first image.
bool readGifLayout(std::span<const std::uint8_t> bytes, GifLayout& out, std::string& error);

}  // namespace bench
