// The three ways of the 24-bit line expansion: a table of four-byte colours
// for any processor, 32 pixels at a time with 256-bit vectors, and 64 at a
// time with 512-bit byte permutes where the processor has them. All give
// the same bytes; the line converters choose.
#pragma once

#include <cstdint>

namespace rastel {

// out[3i], out[3i + 1], out[3i + 2] = blue, green, red of px[i] for i < n.
// Reads exactly n pixels and writes exactly 3n bytes; `table` (256 entries)
// is the work space of the four-byte stores.
void expandBgr24Portable(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue, const std::uint8_t* green,
                         const std::uint8_t* red, std::uint32_t* table, std::uint8_t* out);

// True when this processor runs expandBgr24Avx2.
bool avx2ExpansionAvailable();

// The same result, 32 pixels a step with AVX2 (only where
// avx2ExpansionAvailable()): byte shuffles where the 32 are all below 16,
// else look-ups in `table`. Reads exactly n pixels, writes exactly 3n bytes.
void expandBgr24Avx2(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue, const std::uint8_t* green,
                     const std::uint8_t* red, std::uint32_t* table, std::uint8_t* out);

// True when this processor runs expandBgr24Permute.
bool permuteExpansionAvailable();

// The same result, 64 pixels a step through 512-bit byte permutes (only
// where permuteExpansionAvailable()). The line's end is loaded and stored
// under a byte mask, so nothing outside the n pixels and 3n bytes is touched.
void expandBgr24Permute(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue, const std::uint8_t* green,
                        const std::uint8_t* red, std::uint8_t* out);

}  // namespace rastel
