// Targa files: colour-mapped (types 1 and 9), true-colour (2 and 10) and
// grey (3 and 11), uncompressed or run-length coded; 8, 15, 16, 24 or 32
// bits a pixel; colour maps of 15-, 16-, 24- or 32-bit entries starting at
// any index; rows stored from the bottom or from the top, left to right or
// right to left.
#pragma once

#include "readers/raster_image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

struct TargaImage {
    std::uint32_t width = 0, height = 0;
    int imageType = 2;     // 1, 2, 3, 9, 10 or 11
    int depth = 0;         // the header's pixel depth: 8, 15, 16, 24 or 32
    int bitsPerPixel = 0;  // as stored: 8, 16, 24 or 32 (15-bit pixels are 16-bit words)
    int alphaBits = 0;     // the descriptor's attribute bits a pixel
    bool runLength = false;
    bool topDown = false;      // rows were stored from the top
    bool rightToLeft = false;  // pixels were stored from the right
    // The pixels as stored (16-bit words low byte first, or blue, green, red
    // and for 32 bits alpha; colour-map indices; grey levels, with alpha in
    // the high byte of 16-bit grey), bottom row first, each row left to
    // right, with no padding. Pixels the file does not hold are 0.
    std::vector<std::uint8_t> pixels;
    // Types 1 and 9: the colour map, its first entry standing for index
    // mapFirst.
    std::vector<RgbaColour> colourMap;
    std::uint16_t mapFirst = 0;
    // Set when the pixel data ended early or a run ran past the last pixel.
    std::string damage;
    // How many pixels (in storage order) the file gave before it ended.
    std::size_t pixelsGiven = 0;

    bool colourMapped() const { return imageType == 1 || imageType == 9; }
    bool grey() const { return imageType == 3 || imageType == 11; }
    std::uint32_t bytesPerPixel() const { return static_cast<std::uint32_t>(bitsPerPixel) / 8; }
    // Row r from the bottom.
    const std::uint8_t* row(std::uint32_t r) const { return pixels.data() + std::size_t{r} * width * bytesPerPixel(); }
};

struct TargaParseResult {
    std::optional<TargaImage> image;
    std::string error;  // why the file cannot be used at all
};

// Whether the bytes begin with an 18-byte header of a Targa image type (1,
// 2, 3, 9, 10 or 11, colour map type 0 or 1), sound or not: the Targa reader
// is then the one to say what is wrong with it.
bool looksLikeTarga(std::span<const std::uint8_t> bytes);

// Whether the header holds together as a Targa file's must, for a format
// without a magic: every field that can be checked holds (image type,
// colour map type and entries, a pixel depth that type has, attribute bits,
// no interleaving, a size), and the image ID and colour map lie within the
// file.
bool targaHeaderIsStrict(std::span<const std::uint8_t> bytes);

// The stored pixels of a true-colour file (types 2 and 10), as the viewer
// hands 16-bit rows to the library for repacking (15-bit pixels are such
// rows too: bitsPerPixel 16). Other types are refused. Never reads outside
// the bytes.
TargaParseResult parseTarga(std::span<const std::uint8_t> bytes);

// Every type, as a picture: colour-mapped files give their indices and
// colour table (when the indices fit 8 bits), 8-bit grey files indices
// into a grey table; 15- and 16-bit pixels are 5-5-5 with bit 15 unused,
// 32-bit ones carry alpha when the descriptor says so. Never reads outside
// the bytes.
RasterReadResult readTarga(std::span<const std::uint8_t> bytes);

}  // namespace ostrel
