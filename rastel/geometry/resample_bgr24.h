// The 24-bit row resampler's two ways: a four-byte load and store a pixel
// for any processor, and byte shuffles of four pixels at a time with AVX2.
// Both give the same bytes; resamplePiece chooses.
#pragma once

#include <cstdint>

namespace rastel {

// dst[3j .. 3j + 2] = src[map[j] - map[0] ..] for j < count (count at
// least 1, entries never decreasing); writes exactly 3 * count bytes.
// `readable` is the piece's source bytes, map[count - 1] - map[0] + 3: the
// vector loads stay inside them, the four-byte loads read at most one more.
void resampleBgr24Plain(const std::uint16_t* map, std::uint32_t count, const std::uint8_t* src,
                        std::uint32_t readable, std::uint8_t* dst);

// True when this processor runs resampleBgr24Avx2.
bool avx2ResampleAvailable();

// The same result (only where avx2ResampleAvailable()): four pixels a step
// from two 16-byte loads where their source bytes lie within 32 of each
// other and inside `readable`; the plain way elsewhere.
void resampleBgr24Avx2(const std::uint16_t* map, std::uint32_t count, const std::uint8_t* src,
                       std::uint32_t readable, std::uint8_t* dst);

}  // namespace rastel
