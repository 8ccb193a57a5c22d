// Table look-ups only: one pass over the pixels per conversion step.
#include "core/line_converters.h"

#include <win16/gdi.h>
#include <win16/memory.h>
#include <win16/vector_level.h>

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

#include "core/line_expansion.h"
#include "core/nibble_packing.h"
#include "engine_state.h"

namespace rastel {

namespace {

// The AVX2 expansion's pair table: like State, one decode's at a time.
Bgr24Pairs pairs;

// The pair table's 512 KB pay only where they stay in the second-level
// cache beside the lines: a cache of at least 1 MB a core. Elsewhere the
// four-byte table does the look-ups.
bool pairTableFitsCache() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0x80000006, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx >> 16) >= 1024;  // kilobytes
#else
    return false;
#endif
}

inline std::uint32_t clampCount(std::uint32_t n, std::uint32_t limit) { return n < limit ? n : limit; }

// Maps and packs the line (core/nibble_packing.h), the vector way where
// the processor has it.
void mapAndPack(const std::uint8_t* table, std::uint32_t n, bool quad) {
    static const bool avx2 = avx2PackingAvailable() && win16::allowedVectorLevel() >= win16::VectorLevel::Avx2;
    if (avx2)
        mapAndPackAvx2(State.PixelBuffer, table, n, quad);
    else
        mapAndPackPortable(State.PixelBuffer, table, n, quad);
}

}  // namespace

void remapLine(std::uint32_t n) {
    n = clampCount(n, kPixelBufferSize);
    std::uint8_t* px = State.PixelBuffer;
    const std::uint8_t* lut = State.Lut;
    const std::uint8_t* bmp = State.BmpLut;
    for (std::uint32_t i = 0; i < n; ++i) px[i] = bmp[lut[px[i]]];
}

void expandLineBgr24(std::uint32_t n) { expandLineBgr24From(State.PixelBuffer, n); }

void expandLineBgr24From(const std::uint8_t* px, std::uint32_t n) {
    n = clampCount(n, kPixelBufferSize);  // 3 * 6148 bytes fit the TGA buffer
    switch (win16::allowedVectorLevel()) {
        case win16::VectorLevel::Avx512:
            expandBgr24Permute(px, n, State.DacBlue, State.DacGreen, State.DacRed, State.TgaBuffer);
            break;
        case win16::VectorLevel::Avx2: {
            static const bool usePairs = pairTableFitsCache();
            expandBgr24Avx2(px, n, State.DacBlue, State.DacGreen, State.DacRed, State.Bgr24Table,
                            usePairs ? &pairs : nullptr, State.TgaBuffer);
            break;
        }
        case win16::VectorLevel::Plain:
            expandBgr24Portable(px, n, State.DacBlue, State.DacGreen, State.DacRed, State.Bgr24Table,
                                State.TgaBuffer);
            break;
    }
}

void packLine4(const std::uint8_t* table, std::uint32_t n) {
    if (!table) return;
    // An odd count reads one byte past the line; keep it inside the buffer.
    n = clampCount(n, kPixelBufferSize);
    mapAndPack(table, n, false);
}

void packLine4Quad(const std::uint8_t* table, std::uint32_t h) {
    if (!table) return;
    h = clampCount(h, kPixelBufferSize / 2);
    mapAndPack(table, 2 * h, true);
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
