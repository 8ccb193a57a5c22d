// Targa files of true-colour pixels: uncompressed (type 2) and run-length
// coded (type 10), 16, 24 or 32 bits a pixel, rows stored from the bottom or
// from the top, left to right or right to left.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

struct TargaImage {
    std::uint32_t width = 0, height = 0;
    int bitsPerPixel = 0;  // 16, 24 or 32
    bool runLength = false;
    bool topDown = false;      // rows were stored from the top
    bool rightToLeft = false;  // pixels were stored from the right
    // The pixels as stored (16-bit words low byte first, or blue, green, red
    // and for 32 bits alpha), bottom row first, each row left to right, with
    // no padding. Pixels the file does not hold are 0.
    std::vector<std::uint8_t> pixels;
    // Set when the pixel data ended early or a run ran past the last pixel.
    std::string damage;

    std::uint32_t bytesPerPixel() const { return static_cast<std::uint32_t>(bitsPerPixel) / 8; }
    // Row r from the bottom.
    const std::uint8_t* row(std::uint32_t r) const {
        return pixels.data() + std::size_t{r} * width * bytesPerPixel();
    }
};

struct TargaParseResult {
    std::optional<TargaImage> image;
    std::string error;  // why the file cannot be used at all
};

// Limits of what is read: the viewer's bitmaps travel with 16-bit sizes.
constexpr std::uint32_t MaxTargaSide = 32767;
constexpr std::uint64_t MaxTargaPixels = std::uint64_t{1} << 24;

// Whether the bytes begin with an 18-byte header of a Targa image type (1,
// 2, 3, 9, 10 or 11, colour map type 0 or 1), sound or not: the Targa reader
// is then the one to say what is wrong with it.
bool looksLikeTarga(std::span<const std::uint8_t> bytes);

// Whether the header holds together as a Targa file's must, for a format
// without a magic: a known image type with the colour map it needs, a pixel
// depth that type has, a size, no interleave bits, and the image ID and
// colour map within the file.
bool targaHeaderIsStrict(std::span<const std::uint8_t> bytes);

// Reads the whole file's bytes. Never reads outside them.
TargaParseResult parseTarga(std::span<const std::uint8_t> bytes);

}  // namespace ostrel
