// The 16-colour row resampler's two ways: a pair of look-ups a byte for any
// processor, and byte shuffles of sixteen pixels at a time with AVX2. Both
// give the same bytes; resamplePiece chooses.
#pragma once

#include <cstdint>

namespace rastel {

// Pixel j of dst (two a byte, the left one in the high nibble) is pixel
// start + map[j] of src (the same packing), for j < count; an odd last pixel
// leaves its byte's low nibble 0. Writes exactly (count + 1) / 2 bytes.
// Entries never decrease; `readable` is the bytes of src that hold the
// piece's pixels, (start + map[count - 1]) / 2 + 1, and nothing past them is
// read.
void resampleNibblesPlain(const std::uint16_t* map, std::uint32_t count, std::uint32_t start,
                          const std::uint8_t* src, std::uint32_t readable, std::uint8_t* dst);

// True when this processor runs resampleNibblesAvx2.
bool avx2NibbleResampleAvailable();

// The same result (only where avx2NibbleResampleAvailable()): sixteen pixels
// a step from a 32-byte window where their source bytes lie inside it and
// inside `readable` (scales down to a half); the plain way elsewhere.
void resampleNibblesAvx2(const std::uint16_t* map, std::uint32_t count, std::uint32_t start,
                         const std::uint8_t* src, std::uint32_t readable, std::uint8_t* dst);

}  // namespace rastel
