// The header of a PCX file and its colour tables, read the way the viewer
// reads them before it hands the run-length coded data to the library:
// version, encoding, bits per pixel per plane, planes, bytes per line, the
// window, the 16-colour header palette and the 256-colour palette that may
// follow a 0x0C byte at the file's end. Pixels are not decoded here.
#pragma once

#include "readers/gif_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

constexpr std::uint64_t PcxHeaderBytes = 128;
constexpr std::uint64_t PcxPaletteBytes = 769;  // the 0x0C byte and 256 colours

struct PcxFile {
    std::uint8_t version = 0;
    std::uint8_t encoding = 0;
    std::uint8_t bitsPerPixel = 0;  // per plane
    std::uint8_t planes = 0;
    std::uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::uint16_t hDpi = 0, vDpi = 0;
    std::uint16_t bytesPerLine = 0;  // per plane
    std::uint16_t paletteInfo = 0;
    std::array<Rgb, 16> headerPalette{};
    std::optional<ColourTable> extendedPalette;  // the 256 colours after 0x0C
    // Of an 8-bit file without a whole palette: its last bytes, up to 768.
    // Where the image data ends in them on a 0x0C byte, the palette was cut.
    std::vector<std::uint8_t> tailWithoutPalette;
    std::uint32_t width = 0, height = 0;
    std::uint64_t dataLength = 0;  // coded bytes after the header, up to the 256-colour palette

    // Three planes of 8 bits: red, green and blue lines.
    bool trueColour() const { return bitsPerPixel == 8 && planes == 3; }
    // Bits of a palette index, all planes together (not for true colour).
    unsigned indexBits() const { return unsigned{bitsPerPixel} * planes; }
    // Coded bytes of one scan line, all planes.
    std::uint32_t lineBytes() const { return std::uint32_t{bytesPerLine} * planes; }
};

struct PcxParseResult {
    std::optional<PcxFile> file;
    std::string error;  // set when file is empty: why the file cannot be used
};

// Whether the bytes begin the way a PCX file begins (its first byte).
bool looksLikePcx(std::span<const std::uint8_t> bytes);

// Whether the whole 128-byte header is one this reader takes: a known
// version, run-length coding, a pixel format it reads and a window whose
// corners are in order. A one-byte mark is weak; this is not.
bool pcxHeaderIsSound(std::span<const std::uint8_t> bytes);

// Reads the header and the palettes from the whole file's bytes. Never reads
// outside them.
PcxParseResult parsePcx(std::span<const std::uint8_t> bytes);

// Whether the 256-colour palette was cut after its 0x0C mark, given the
// coded bytes the image data took: the colour bytes that are there, of 768.
std::optional<std::uint64_t> cutPaletteBytes(const PcxFile& pcx, std::uint64_t codedBytesUsed);

// The colours of the palette indices: black and white for one bit in one
// plane, the header palette up to 16 colours, the 256-colour palette for 8
// bits or, without one, a grey ramp. Empty for true colour.
ColourTable pcxColours(const PcxFile& pcx);

}  // namespace ostrel
