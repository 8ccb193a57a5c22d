// Table look-ups only: one pass over the pixels per conversion step.
#include "core/line_converters.h"

#include <win16/gdi.h>
#include <win16/memory.h>
#include <win16/vector_level.h>

#include <algorithm>

#include "core/line_expansion.h"
#include "engine_state.h"

namespace rastel {

namespace {

inline std::uint32_t clampCount(std::uint32_t n, std::uint32_t limit) { return n < limit ? n : limit; }

// Maps and packs in one pass, in place: pixels 2k and 2k + 1 go through
// `table` (the half `halfOf(k)` of it), stay in their places mapped, and
// make byte k from the even pixel's high nibble and the odd pixel's low
// nibble. Byte k lies at or before pixel 2k, so no pixel is overwritten
// before it is read, and the line ends as the two steps (map all, then
// pack) leave it. For an odd count the last low nibble comes from the
// unmapped byte after the line (not drawn); the count is cut so that byte
// lies in the buffer.
template <typename HalfOf>
void mapAndPack(const std::uint8_t* table, std::uint32_t n, HalfOf halfOf) {
    std::uint8_t* px = State.PixelBuffer;
    const std::uint32_t pairs = n / 2;
    for (std::uint32_t k = 0; k < pairs; ++k) {
        const std::uint8_t* t = table + halfOf(k);
        const std::uint8_t even = t[px[2 * k]], odd = t[px[2 * k + 1]];
        px[2 * k] = even;
        px[2 * k + 1] = odd;
        px[k] = static_cast<std::uint8_t>((even & 0xF0) | (odd & 0x0F));
    }
    if (n & 1) {
        const std::uint8_t even = table[halfOf(pairs) + px[n - 1]];
        px[n - 1] = even;
        px[pairs] = static_cast<std::uint8_t>((even & 0xF0) | (px[n] & 0x0F));
    }
}

}  // namespace

void remapLine(std::uint32_t n) {
    n = clampCount(n, kPixelBufferSize);
    std::uint8_t* px = State.PixelBuffer;
    const std::uint8_t* lut = State.Lut;
    const std::uint8_t* bmp = State.BmpLut;
    for (std::uint32_t i = 0; i < n; ++i) px[i] = bmp[lut[px[i]]];
}

void expandLineBgr24(std::uint32_t n) {
    n = clampCount(n, kPixelBufferSize);  // 3 * 6148 bytes fit the TGA buffer
    switch (win16::allowedVectorLevel()) {
        case win16::VectorLevel::Avx512:
            expandBgr24Permute(State.PixelBuffer, n, State.DacBlue, State.DacGreen, State.DacRed, State.TgaBuffer);
            break;
        case win16::VectorLevel::Avx2:
            expandBgr24Avx2(State.PixelBuffer, n, State.DacBlue, State.DacGreen, State.DacRed, State.Bgr24Table,
                            State.TgaBuffer);
            break;
        case win16::VectorLevel::Plain:
            expandBgr24Portable(State.PixelBuffer, n, State.DacBlue, State.DacGreen, State.DacRed, State.Bgr24Table,
                                State.TgaBuffer);
            break;
    }
}

void packLine4(const std::uint8_t* table, std::uint32_t n) {
    if (!table) return;
    // An odd count reads one byte past the line; keep it inside the buffer.
    n = clampCount(n, kPixelBufferSize);
    mapAndPack(table, n, [](std::uint32_t) { return 0u; });
}

void packLine4Quad(const std::uint8_t* table, std::uint32_t h) {
    if (!table) return;
    h = clampCount(h, kPixelBufferSize / 2);
    // Columns 2k and 2k + 1 are both 0, 1 or both 2, 3 modulo 4.
    mapAndPack(table, 2 * h, [](std::uint32_t k) { return (k & 1) << 8; });
}

const std::uint8_t* lookupTable(unsigned q, std::uint32_t size) {
    const SegOffPtr& p = State.LutPointers[q & 3];
    return Win16Resolve(MAKE_FAR(p.Segment, p.Offset), size);
}

void drawDibLine(const std::uint8_t* bits, std::uint32_t capacity, std::int16_t x, std::int16_t y,
                 std::uint16_t width) {
    const std::uint16_t bitCount = State.DibInfo.bmiHeader.biBitCount;
    if (bitCount == 0) return;
    // Pixels the buffer holds at that bit count; the stand-in reads no more
    // than width pixels of the first row.
    const std::uint32_t fits = static_cast<std::uint32_t>((std::uint64_t(capacity) * 8) / bitCount);
    const std::uint16_t drawn = static_cast<std::uint16_t>(std::min<std::uint32_t>({width, fits, 32767u}));
    (void)SetDIBitsToDevice(State.WindowDC, x, y, static_cast<std::int16_t>(drawn),
                            static_cast<std::int16_t>(State.BltHeight), 0, 0, 0, 1, bits, &State.DibInfo,
                            DIB_RGB_COLORS);
}

}  // namespace rastel
