// One table look-up per destination pixel. When the map was made at the
// pixel size in use its entries are byte offsets already; otherwise each is
// turned back into a column first.
#include "geometry/column_resample.h"

#include <win16/vector_level.h>

#include <cstring>

#include "engine_state.h"
#include "geometry/resample_bgr24.h"
#include "geometry/resample_nibbles.h"

namespace rastel {

std::uint32_t columnMapFactorFor(std::uint16_t depth) {
    if (depth <= 8) return 1;
    if (depth < 24) return 2;
    return depth == 24 ? 3 : 0;
}

unsigned devicePixelBits(std::uint16_t depth) {
    if (depth <= 5) return 4;
    if (depth <= 8) return 8;
    return depth < 24 ? 16 : 24;
}

namespace {

std::uint32_t factor() { return State.ColumnMapFactor ? State.ColumnMapFactor : 1; }

// Byte offsets straight from the map: entries are multiples of the pixel size.
template <unsigned Bytes>
void copyByOffsets(const std::uint16_t* map, std::uint32_t count, const std::uint8_t* src, std::uint8_t* dst) {
    const std::uint32_t base = map[0];
    if constexpr (Bytes == 1) {
        for (std::uint32_t j = 0; j < count; ++j) dst[j] = src[map[j] - base];
    } else if constexpr (Bytes == 2) {
        for (std::uint32_t j = 0; j < count; ++j) std::memcpy(dst + 2 * j, src + (map[j] - base), 2);
    }
}

// At 24 bits the vector way where the processor has it; it reads only the
// piece's own source bytes.
void copyBgr24(const std::uint16_t* map, std::uint32_t count, const std::uint8_t* src, std::uint8_t* dst) {
    static const bool avx2 = avx2ResampleAvailable() && win16::allowedVectorLevel() >= win16::VectorLevel::Avx2;
    const std::uint32_t readable = std::uint32_t(map[count - 1] - map[0]) + 3;
    if (avx2)
        resampleBgr24Avx2(map, count, src, readable, dst);
    else
        resampleBgr24Plain(map, count, src, readable, dst);
}

void copyByColumns(unsigned bytes, const Piece& p, const std::uint8_t* src, std::uint8_t* dst) {
    for (std::uint32_t j = 0; j < p.count; ++j)
        std::memcpy(dst + bytes * j, src + bytes * (mappedColumn(p.first + j) - p.column), bytes);
}

// Pixel q of a 4-bit row, the left one of a byte in its high nibble.
inline std::uint8_t nibbleAt(const std::uint8_t* src, std::uint32_t q) {
    return static_cast<std::uint8_t>((src[q >> 1] >> ((~q & 1) * 4)) & 0x0F);
}

// 16 colours, two pixels a byte. A map made at another pixel size is turned
// back into columns pixel by pixel (its factor taken once a piece: a
// division a pixel cost three times the rest); the usual one, made at 4 bits,
// goes to the resampler of 16-colour rows, the vector way where the
// processor has it.
void copyNibbles(const Piece& p, const std::uint8_t* src, unsigned phase, std::uint8_t* dst) {
    const std::uint16_t* const map = State.ColumnMap + p.first;
    const std::uint32_t start = phase - p.column;  // added to a column, wraps to its place in src
    const std::uint32_t f = factor();
    if (f == 1) {
        static const bool avx2 =
            avx2NibbleResampleAvailable() && win16::allowedVectorLevel() >= win16::VectorLevel::Avx2;
        const std::uint32_t readable = (start + map[p.count - 1]) / 2 + 1;
        if (avx2)
            resampleNibblesAvx2(map, p.count, start, src, readable, dst);
        else
            resampleNibblesPlain(map, p.count, start, src, readable, dst);
        return;
    }
    std::uint32_t j = 0;
    for (; j + 1 < p.count; j += 2)
        dst[j >> 1] = static_cast<std::uint8_t>(nibbleAt(src, start + map[j] / f) << 4 |
                                                nibbleAt(src, start + map[j + 1] / f));
    if (j < p.count) dst[j >> 1] = static_cast<std::uint8_t>(nibbleAt(src, start + map[j] / f) << 4);
}

}  // namespace

std::uint32_t columnMapWidth() { return State.ColumnMapWidth; }

std::uint32_t mappedColumn(std::uint32_t i) { return State.ColumnMap[i] / factor(); }

Piece nextPiece(std::uint32_t first, std::uint32_t limit, std::uint32_t columnCap) {
    Piece p;
    p.first = first;
    p.column = mappedColumn(first);
    // The columns a run spans grow with its length: find the longest that fits.
    std::uint32_t lo = 1, hi = limit;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo + 1) / 2;
        if (mappedColumn(first + mid - 1) - p.column < columnCap)
            lo = mid;
        else
            hi = mid - 1;
    }
    p.count = lo;
    p.columns = mappedColumn(first + lo - 1) - p.column + 1;
    return p;
}

void resamplePiece(unsigned bits, const Piece& p, const std::uint8_t* src, unsigned phase, std::uint8_t* dst) {
    if (p.count == 0) return;
    if (bits == 4) return copyNibbles(p, src, phase, dst);
    const unsigned bytes = bits / 8;
    const std::uint16_t* map = State.ColumnMap + p.first;
    if (factor() != bytes) return copyByColumns(bytes, p, src, dst);
    if (bytes == 1)
        copyByOffsets<1>(map, p.count, src, dst);
    else if (bytes == 2)
        copyByOffsets<2>(map, p.count, src, dst);
    else
        copyBgr24(map, p.count, src, dst);
}

}  // namespace rastel
