// ZTXRESIZE: one row of a packed bitmap in the viewer's global memory,
// resampled through ColumnMap into one row of a second packed bitmap.
#include <rastel/rastel.h>
#include <win16/memory.h>

#include <algorithm>
#include <cstring>

#include "engine_state.h"
#include "geometry/column_resample.h"

using rastel::State;

namespace rastel {
namespace {

struct Layout {
    std::uint32_t head;   // bytes before row 0
    std::uint32_t bytes;  // a pixel
    // Palette rows are the viewer's own arrays, w bytes without padding;
    // true-colour rows are DIB rows, rounded up to 4 bytes.
    std::uint32_t stride(std::uint32_t width) const { return bytes == 1 ? width : (width * bytes + 3) & ~3u; }
};

Layout layoutFor(std::uint16_t depth) {
    if (depth <= 8) return {kMemoryImageHead, 1};
    return {40, 3};
}

// The far address of row `row` of the bitmap at `base`, or 0 when the row
// does not lie whole inside the bitmap's block after its head.
FarPtr rowAddress(FarPtr base, const Layout& layout, std::int16_t row, std::uint32_t stride) {
    if (row < 0) return 0;
    const std::uint64_t offset = layout.head + std::uint64_t(row) * stride;
    if (offset + stride > 0x7FFFFFFF) return 0;
    // Asked from the bitmap's start: a row past its block would otherwise
    // be carried by the huge-pointer rule into whatever segment comes next.
    if (!Win16CoversHuge(base, static_cast<std::uint32_t>(offset + stride))) return 0;
    return Win16HugeAdd(base, static_cast<std::int32_t>(offset));
}

// hmemcpy between far memory, only where both sides are covered.
void copyFar(FarPtr to, FarPtr from, std::uint32_t count) {
    if (count && Win16CoversHuge(to, count) && Win16CoversHuge(from, count))
        hmemcpy(to, from, static_cast<std::int32_t>(count));
}

// How many destination pixels from 0 the map serves: its own entries, and
// only those that name a column of the source row.
std::uint32_t servedPixels(std::uint32_t width, std::uint32_t oldWidth) {
    std::uint32_t lo = 0, hi = std::min(width, columnMapWidth() + 1);
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo + 1) / 2;
        if (mappedColumn(mid - 1) < oldWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

}  // namespace
}  // namespace rastel

extern "C" {

int16_t ZTXRESIZE(int16_t newWidth, int16_t newRow, int16_t oldWidth, int16_t oldRow) {
    using namespace rastel;
    if (newWidth <= 0 || oldWidth <= 0) return 0;
    const Layout layout = layoutFor(State.ColorDepth);
    const std::uint32_t k = layout.bytes;
    const std::uint32_t w = static_cast<std::uint32_t>(newWidth);
    const std::uint32_t sourceStride = layout.stride(static_cast<std::uint32_t>(oldWidth));
    const std::uint32_t destStride = layout.stride(w);
    const FarPtr source = rowAddress(State.DibPointer, layout, oldRow, sourceStride);
    const FarPtr dest = rowAddress(State.ClpPointer, layout, newRow, destStride);
    if (!source || !dest) return 0;
    State.BltWidth = static_cast<std::uint16_t>(newWidth);

    const std::uint32_t served = servedPixels(w, static_cast<std::uint32_t>(oldWidth));
    const unsigned bits = 8 * k;
    if (sourceStride <= kPixelBufferSize && destStride <= kTgaBufferSize) {
        // The usual case: the whole row in, resampled, the whole row out.
        copyFar(State.SqzBufferAddress, source, sourceStride);
        resamplePiece(bits, Piece{0, served, 0, 0}, State.PixelBuffer, 0, State.TgaBuffer);
        std::memset(State.TgaBuffer + served * k, 0, destStride - served * k);
        copyFar(dest, State.TgaBufferAddress, destStride);
        return 0;
    }
    // Rows wider than the line buffers are resampled straight from one
    // bitmap into the other (one byte past the source row must lie in its
    // block, for the four-byte reads); pixels the map does not serve and the
    // row's padding become 0.
    // Rows that overlap (one bitmap for both) go through the buffers.
    std::uint8_t* const from = Win16CoversHuge(source, sourceStride + 1) ? Win16ResolveHuge(source, sourceStride)
                                                                         : nullptr;
    std::uint8_t* const to = Win16ResolveHuge(dest, destStride);
    const bool apart = from && to && (to >= from + sourceStride + 1 || from >= to + destStride);
    if (apart) {
        resamplePiece(bits, Piece{0, served, 0, 0}, from, 0, to);
        std::memset(to + served * k, 0, destStride - served * k);
        return 0;
    }
    // Else in pieces through the line buffers.
    const std::uint32_t outputCap = (kTgaBufferSize - 3) / k;
    const std::uint32_t sourceCap = (kPixelBufferSize - 1) / k;
    for (std::uint32_t first = 0; first < w;) {
        std::uint32_t count = std::min(w - first, outputCap);
        if (first < served) {
            const Piece p = nextPiece(first, std::min(count, served - first), sourceCap);
            copyFar(State.SqzBufferAddress, Win16HugeAdd(source, static_cast<std::int32_t>(p.column * k)),
                    p.columns * k);
            resamplePiece(bits, p, State.PixelBuffer, 0, State.TgaBuffer);
            count = p.count;
        } else {
            std::memset(State.TgaBuffer, 0, count * k);
        }
        std::uint32_t bytes = count * k;
        if (first + count == w) {
            std::memset(State.TgaBuffer + bytes, 0, destStride - w * k);
            bytes += destStride - w * k;
        }
        copyFar(Win16HugeAdd(dest, static_cast<std::int32_t>(first * k)), State.TgaBufferAddress, bytes);
        first += count;
    }
    return 0;
}

}  // extern "C"
