// The 16-colour line packing's two ways: a table look-up a pixel for any
// processor, and 16-entry byte shuffles of 32 pixels at a time with AVX2
// where those 32 are all below index 16 (the small palettes of line art and
// dithered pictures; the look-ups otherwise). Both leave the line alike.
#pragma once

#include <cstdint>

namespace rastel {

// In place over px (n pixels, and when n is odd one byte more, read as the
// last low nibble): each pixel p becomes table[p], or with `quad`
// table[256 + p] in columns 2 and 3 of every four; then byte k becomes the
// mapped pixel 2k's high nibble and pixel 2k + 1's low nibble. Bytes from
// (n + 1) / 2 to n keep the mapped pixels.
void mapAndPackPortable(std::uint8_t* px, const std::uint8_t* table, std::uint32_t n, bool quad);

// True when this processor runs mapAndPackAvx2.
bool avx2PackingAvailable();

// The same result (only where avx2PackingAvailable()).
void mapAndPackAvx2(std::uint8_t* px, const std::uint8_t* table, std::uint32_t n, bool quad);

}  // namespace rastel
