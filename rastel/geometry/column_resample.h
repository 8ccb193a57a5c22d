// The row resamplers shared by XRESIZE and ZTXRESIZE: destination pixel i
// shows the source column that entry i of ColumnMap names. Rows too wide for
// the line buffers are resampled in pieces that fit them.
#pragma once

#include <cstdint>

namespace rastel {

// The factor XRESIZEPARMS multiplies source columns by: 1 up to 8 bits, 2
// for 9 to 23, 3 at 24, 0 above (no map is made).
std::uint32_t columnMapFactorFor(std::uint16_t depth);

// Bits of a device-row pixel by ColorDepth: 4 for the 16-colour modes (two
// pixels a byte, the left one in the high nibble), 8, 16 or 24.
unsigned devicePixelBits(std::uint16_t depth);

// Bytes that `pixels` pixels take from pixel `phase` of a byte (4-bit only).
inline std::uint32_t pixelBytes(unsigned bits, std::uint32_t pixels, std::uint32_t phase = 0) {
    return bits == 4 ? (phase + pixels + 1) / 2 : pixels * (bits / 8);
}

// Entries 0 to the map's width are those of the last build; they never
// decrease, which is what keeps every piece inside its fetched columns.
std::uint32_t columnMapWidth();
// Source column of destination pixel i (i at most columnMapWidth()).
std::uint32_t mappedColumn(std::uint32_t i);

// Destination pixels [first, first + count) show source columns [column,
// column + columns) of the row, as the map counts them.
struct Piece {
    std::uint32_t first = 0, count = 0;
    std::uint32_t column = 0, columns = 0;
};

// The longest run from `first` of at most `limit` pixels (at least 1) whose
// source columns number at most `columnCap` (at least 1).
Piece nextPiece(std::uint32_t first, std::uint32_t limit, std::uint32_t columnCap);

// Resamples a piece: `src` holds its source columns from piece.column on
// (from pixel `phase` of the first byte at 4 bits; at 24 bits one byte more
// must be readable after them), `dst` receives its pixels from its start.
void resamplePiece(unsigned bits, const Piece& piece, const std::uint8_t* src, unsigned phase, std::uint8_t* dst);

}  // namespace rastel
