// Just enough of a GIF file's structure to hand its first image to the
// decoder: the image descriptor, the colours that apply to it and where its
// coded data lies. Pixels are not decoded here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace bench {

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

struct GifLayout {
    std::uint16_t width = 0, height = 0;
    bool interlaced = false;
    std::uint8_t minCodeSize = 0;       // the LZW minimum code size byte
    std::uint64_t dataOffset = 0;       // file offset of the first sub-block's length byte
    std::uint64_t dataLength = 0;       // bytes of the sub-blocks up to, not including, the terminator
    std::array<Rgb, 256> colours{};     // local table, else global, else a grey ramp; black beyond
};

// Reads the layout of the first image. Never reads outside `bytes`; on
// failure returns false and says why in `error`.
bool readGifLayout(std::span<const std::uint8_t> bytes, GifLayout& out, std::string& error);

}  // namespace bench
