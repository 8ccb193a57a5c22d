// The BITMAPINFO through which lines are drawn device-independently, built
// for each display mode or handed over by the caller.
#include <rastel/rastel.h>

#include <win16/memory.h>

#include "engine_state.h"

#include <cstring>

using rastel::State;

namespace {

constexpr std::int32_t kPelsPerMeter = 1440;
constexpr unsigned kStaticLow = 10;    // slots 0..9 hold Windows static colours
constexpr unsigned kStaticHigh = 246;  // and so do slots 246..255
constexpr std::uint8_t kReservedPalette = 4;
constexpr std::uint32_t kPassedBytes = sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD);
static_assert(kPassedBytes == 44);

void writeHeader(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::uint32_t sizeImage,
                 std::uint32_t clrUsed) {
    BITMAPINFOHEADER& h = State.DibInfo.bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = BI_RGB;
    h.biSizeImage = sizeImage;
    h.biXPelsPerMeter = kPelsPerMeter;
    h.biYPelsPerMeter = kPelsPerMeter;
    h.biClrUsed = clrUsed;
    h.biClrImportant = 0;
}

void setColour(unsigned i, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t reserved) {
    RGBQUAD& q = State.DibInfo.bmiColors[i];
    q.rgbBlue = blue;
    q.rgbGreen = green;
    q.rgbRed = red;
    q.rgbReserved = reserved;
}

// Row bytes of a 4-bit line; the width is taken as unsigned 32 bits.
std::uint32_t halfOf(std::int32_t width) { return static_cast<std::uint32_t>(width) >> 1; }

}  // namespace

extern "C" {

// 4-bit lines coloured by the first sixteen palette entries as stored.
int16_t INITVGA16DIB(int32_t width, int32_t height) {
    for (unsigned i = 0; i < 16; ++i)
        setColour(i, State.DacRed[i], State.DacGreen[i], State.DacBlue[i], kReservedPalette);
    writeHeader(width, height, 4, halfOf(width), 16);
    return 0;
}

// 4-bit lines in the fixed VGA colours; the width is made even and below
// 32768, the row size comes from the width as given.
int16_t INITVGADIB(int32_t width, int32_t height) {
    const rastel::VgaColours& vga = rastel::VgaColorTable;
    for (unsigned i = 0; i < 16; ++i) setColour(i, vga.Red[i], vga.Green[i], vga.Blue[i], 0);
    writeHeader(static_cast<std::int32_t>(static_cast<std::uint32_t>(width) & 0x7FFEu), height, 4, halfOf(width), 16);
    return 0;
}

// 8-bit lines coloured by the whole palette, 6-bit components scaled to
// 8 bits (modulo 256); the static-colour slots get reserved byte 0.
int16_t INITSVGADIB(int32_t width, int32_t height) {
    for (unsigned i = 0; i < 256; ++i) {
        const std::uint8_t reserved = (i < kStaticLow || i >= kStaticHigh) ? 0 : kReservedPalette;
        setColour(i, static_cast<std::uint8_t>(State.DacRed[i] * 4), static_cast<std::uint8_t>(State.DacGreen[i] * 4),
                  static_cast<std::uint8_t>(State.DacBlue[i] * 4), reserved);
    }
    writeHeader(width, height, 8, static_cast<std::uint32_t>(width), 256);
    return 0;
}

// 24-bit lines; the colour table is left as it is.
int16_t INITTRUDIB(int32_t width, int32_t height) {
    writeHeader(width, height, 24, 3u * static_cast<std::uint32_t>(width), 0);
    return 0;
}

// The caller's header and first colour entry. A pointer that does not cover
// all 44 bytes copies nothing.
int16_t PASSDIBINFO(RastelFarPtr info) {
    unsigned char passed[kPassedBytes];
    if (Win16ReadFar(info, passed, kPassedBytes) == 1) std::memcpy(&State.DibInfo, passed, kPassedBytes);
    return 0;
}

}  // extern "C"
