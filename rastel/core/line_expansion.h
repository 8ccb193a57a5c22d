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

// Two pixels' colours a look-up, for lines of many colours on the AVX2
// way: entry first | second << 8 holds the first pixel's blue, green, red
// in its low three bytes and the second's in the next three. It is made
// from the colour tables once enough pixels of lines that need it have
// been expanded since they last changed (512 KB take a few microseconds to
// fill), and checked against them on every line that would use it.
struct Bgr24Pairs {
    std::uint64_t colours[65536];
    std::uint8_t blue[256], green[256], red[256];  // the tables counted or made from
    std::uint32_t pixelsSinceChange = 0;
    bool made = false;
};

// Lines' pixels through the four-byte table, since the colour tables last
// changed, after which the pair table is made.
inline constexpr std::uint32_t kBgr24PairsPayAfter = 1u << 17;

// True when this processor runs expandBgr24Avx2.
bool avx2ExpansionAvailable();

// The same result, 32 pixels a step with AVX2 (only where
// avx2ExpansionAvailable()): byte shuffles where the 32 are all below 16,
// else look-ups in `table`, or in `pairs` where it is given and made (or
// comes due). Reads exactly n pixels, writes exactly 3n bytes.
void expandBgr24Avx2(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue, const std::uint8_t* green,
                     const std::uint8_t* red, std::uint32_t* table, Bgr24Pairs* pairs, std::uint8_t* out);

// True when this processor runs expandBgr24Permute.
bool permuteExpansionAvailable();

// The same result, 64 pixels a step through 512-bit byte permutes (only
// where permuteExpansionAvailable()). The line's end is loaded and stored
// under a byte mask, so nothing outside the n pixels and 3n bytes is touched.
void expandBgr24Permute(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue, const std::uint8_t* green,
                        const std::uint8_t* red, std::uint8_t* out);

}  // namespace rastel
