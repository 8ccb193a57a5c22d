// The row exchange of the row operations: a row (or two adjacent rows) of the
// viewer's packed bitmap is copied into the TGA buffer, transformed there and
// copied back, each way with one hmemcpy.
#pragma once

#include <cstdint>

#include "engine_state.h"

namespace rastel {

// The bitmap's 40-byte header comes before its first row; there is no
// colour table.
inline constexpr std::int32_t kRowBitmapHead = 40;

// Row lengths from the sign-extended width, in 32-bit arithmetic: three or
// two bytes a pixel, rounded up to a multiple of 4.
inline std::int32_t stride24(std::int16_t width) { return (3 * std::int32_t{width} + 3) & ~3; }
inline std::int32_t stride16(std::int16_t width) { return (2 * std::int32_t{width} + 2) & ~3; }

struct FetchedRows {
    FarPtr address = 0;       // of the first row in the bitmap
    std::uint32_t bytes = 0;  // rows × stride
};

// Copies `rows` rows of `stride` bytes from row `row` on into the TGA buffer
// address and leaves their length in LineBytes. Refuses, changing nothing,
// when the rows are empty or longer than the TGA buffer, lie in the
// bitmap's head, are not wholly inside the DIB pointer's block, or the TGA
// buffer address does not cover them.
bool fetchRows(std::int32_t stride, std::int16_t row, std::uint32_t rows, FetchedRows& fetched);
// Copies the rows back from the TGA buffer address.
void storeRows(const FetchedRows& fetched);

// The whole exchange: `transform(State.TgaBuffer, bytes)` runs between the
// two copies, only when the rows could be fetched.
template <class Transform>
void exchangeRows(std::int32_t stride, std::int16_t row, std::uint32_t rows, Transform&& transform) {
    FetchedRows fetched;
    if (!fetchRows(stride, row, rows, fetched)) return;
    transform(State.TgaBuffer, fetched.bytes);
    storeRows(fetched);
}

}  // namespace rastel
