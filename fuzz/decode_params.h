// The fixed-size prefix of a decompress_fuzzer input: everything about one
// decode that is not the file itself. The bytes after the prefix are the file
// from the first sub-block's length byte on.
//
// Each 16-bit field is little-endian. A field with its top bit clear is taken
// modulo a range that holds every sensible value and a little beyond; with the
// top bit set it is the raw signed value, so that negative and huge values are
// reached as well. Values in the sensible range encode as themselves, which is
// what the seed maker relies on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

inline constexpr std::size_t kPrefixSize = 32;

// Colour modes the output branches on, then odd ones that draw nothing.
inline constexpr std::uint16_t kDepths[16] = {0, 3, 4, 5, 8, 16, 24, 1, 2, 6, 7, 9, 15, 17, 32, 255};
inline constexpr std::int16_t kDisplayBits[4] = {4, 8, 16, 24};

enum Flag : std::uint8_t {
    kInterlaced = 0x01,
    kNoAlign = 0x02,
    kWinMode3 = 0x04,
    kHotSpots = 0x08,
    kEscape = 0x10,     // Escape is pressed after XSETWINPARMS
    kOddTga = 0x20,     // the TGA buffer address is something other than the TGA buffer
    kOddSqz = 0x40,     // the SQZ buffer address is something other than PixelBuffer
    kShortImage = 0x80  // the memory image's block is smaller than SETSCREENPARMS says
};

struct DecodeParams {
    std::int16_t minCodeSize = 8;
    std::int16_t lineWidth = 1;
    std::int16_t imageHeight = 1;
    std::int16_t topRow = 0;
    std::int16_t originX = 0;
    std::uint8_t flags = 0;
    std::uint8_t memBuffMode = 3;      // bits 0-1
    std::uint8_t transparentMode = 0;  // 0 off, 1 image pixel, 2 output value, 3 odd mode 0x55
    std::uint8_t lineBitmapKind = 0;   // 0 line length, 1 6148, 2 one pixel, 3 8192
    std::uint8_t windowKind = 0;       // which of a display's windows
    std::uint16_t colorDepth = 24;
    std::int16_t displayBits = 24;
    std::uint8_t transparentIndex = 0;
    std::int16_t memRows = 0;
    std::int16_t memRowBytes = 0;
    std::uint8_t lineLengthKind = 0;  // 0 = lineWidth, 1 = raw, 2 = lineWidth + small, 3 = + 65536
    std::int32_t lineLengthRaw = 0;
    std::int16_t winOriginX = 0;
    std::int16_t winOriginY = 0;
    std::uint32_t colourSeed = 0;
    std::uint8_t extra = 0;  // bits 0-3 shortfall, 4-5 odd SQZ target, 6-7 odd TGA target
};

namespace detail {

inline std::uint16_t word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::int16_t ranged(const std::uint8_t* p, std::uint16_t range) {
    const std::uint16_t raw = word(p);
    if (raw & 0x8000u) return static_cast<std::int16_t>(raw);
    return static_cast<std::int16_t>(raw % range);
}
inline void putWord(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace detail

// Widths reach 0, the 6148 of the line buffer and beyond.
inline constexpr std::uint16_t kWidthRange = 6400;
inline constexpr std::uint16_t kHeightRange = 4096;
inline constexpr std::uint16_t kTopRowRange = 2048;
inline constexpr std::uint16_t kOriginRange = 8192;
inline constexpr std::uint16_t kRowsRange = 2048;
inline constexpr std::uint16_t kRowBytesRange = 8192;
inline constexpr std::uint16_t kWinOriginRange = 1024;

inline DecodeParams parseParams(const std::uint8_t* p) {
    using namespace detail;
    DecodeParams d;
    d.minCodeSize = (p[0] & 0x80) ? static_cast<std::int16_t>(p[0]) : static_cast<std::int16_t>(p[0] % 16);
    d.lineWidth = ranged(p + 1, kWidthRange);
    d.imageHeight = ranged(p + 3, kHeightRange);
    d.topRow = ranged(p + 5, kTopRowRange);
    d.originX = ranged(p + 7, kOriginRange);
    d.flags = p[9];
    d.memBuffMode = p[10] & 3;
    d.transparentMode = (p[10] >> 2) & 3;
    d.lineBitmapKind = (p[10] >> 4) & 3;
    d.windowKind = (p[10] >> 6) & 3;
    d.colorDepth = p[11] < 16 ? kDepths[p[11]] : p[11];
    d.displayBits = kDisplayBits[p[12] % 4];
    d.transparentIndex = p[13];
    d.memRows = ranged(p + 14, kRowsRange);
    d.memRowBytes = ranged(p + 16, kRowBytesRange);
    d.lineLengthKind = p[18] % 4;
    d.lineLengthRaw = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[19]) | (p[20] << 8) | (p[21] << 16) |
                                                (static_cast<std::uint32_t>(p[22]) << 24));
    d.winOriginX = ranged(p + 23, kWinOriginRange);
    d.winOriginY = ranged(p + 25, kWinOriginRange);
    d.colourSeed = static_cast<std::uint32_t>(p[27]) | (p[28] << 8) | (p[29] << 16) |
                   (static_cast<std::uint32_t>(p[30]) << 24);
    d.extra = p[31];
    return d;
}

// The line length handed to XSETWINPARMS.
inline std::int32_t lineLength(const DecodeParams& d) {
    switch (d.lineLengthKind) {
        case 0: return d.lineWidth;
        case 1: return d.lineLengthRaw;
        case 2: return d.lineWidth + static_cast<std::int8_t>(d.lineLengthRaw & 0xFF);
        default: return d.lineWidth + 65536;
    }
}

// The inverse of parseParams for values inside the sensible ranges.
inline void writeParams(const DecodeParams& d, std::uint8_t* p) {
    using namespace detail;
    p[0] = static_cast<std::uint8_t>(d.minCodeSize);
    putWord(p + 1, static_cast<std::uint16_t>(d.lineWidth));
    putWord(p + 3, static_cast<std::uint16_t>(d.imageHeight));
    putWord(p + 5, static_cast<std::uint16_t>(d.topRow));
    putWord(p + 7, static_cast<std::uint16_t>(d.originX));
    p[9] = d.flags;
    p[10] = static_cast<std::uint8_t>((d.memBuffMode & 3) | ((d.transparentMode & 3) << 2) |
                                      ((d.lineBitmapKind & 3) << 4) | ((d.windowKind & 3) << 6));
    p[11] = static_cast<std::uint8_t>(d.colorDepth);
    for (std::uint8_t i = 0; i < 16; ++i)
        if (kDepths[i] == d.colorDepth) p[11] = i;
    p[12] = 0;
    for (std::uint8_t i = 0; i < 4; ++i)
        if (kDisplayBits[i] == d.displayBits) p[12] = i;
    p[13] = d.transparentIndex;
    putWord(p + 14, static_cast<std::uint16_t>(d.memRows));
    putWord(p + 16, static_cast<std::uint16_t>(d.memRowBytes));
    p[18] = d.lineLengthKind;
    const auto raw = static_cast<std::uint32_t>(d.lineLengthRaw);
    for (int i = 0; i < 4; ++i) p[19 + i] = static_cast<std::uint8_t>(raw >> (8 * i));
    putWord(p + 23, static_cast<std::uint16_t>(d.winOriginX));
    putWord(p + 25, static_cast<std::uint16_t>(d.winOriginY));
    for (int i = 0; i < 4; ++i) p[27 + i] = static_cast<std::uint8_t>(d.colourSeed >> (8 * i));
    p[31] = d.extra;
}

}  // namespace fuzz
