// Four destination pixels take 12 bytes from a 32-byte window of the source
// row that starts at the first one's bytes. The shuffle indices come from
// the map itself (its entries are byte offsets): each entry less the first,
// spread over its three bytes; indices below 16 pick from the window's first
// half, the others from its second. Any scale whose four pixels span at
// most 32 bytes takes the shuffles (down to about a third), smaller ones the
// loads and stores of the plain way. Eight pixels a step, the shuffles made
// from the map in the same step: on a Zen 4 core a row at half size from the
// line buffer takes 0.31 to 0.41 ns a pixel, against 0.58 to 0.60 the plain
// way (four pixels a step with 128-bit vectors measured no faster than it).
#include "geometry/resample_bgr24.h"

#include <win16/vector_level.h>

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RASTEL_AVX2_RESAMPLE 1
#include <immintrin.h>
#endif

namespace rastel {

namespace {

// Pixels [j, count) the plain way, with the same base as the whole piece.
void plainFrom(std::uint32_t j, const std::uint16_t* map, std::uint32_t count, const std::uint8_t* src,
               std::uint8_t* dst) {
    const std::uint32_t base = map[0];
    // Four bytes a pixel, the fourth overwritten by the next pixel; the
    // last takes three, so nothing after the piece changes. Four pixels a
    // step, loads ahead of stores: the loop's own count and addresses cost
    // a quarter, and no load waits behind a store.
    for (; j + 4 < count; j += 4) {
        std::uint32_t a, b, c, d;
        std::memcpy(&a, src + (map[j] - base), 4);
        std::memcpy(&b, src + (map[j + 1] - base), 4);
        std::memcpy(&c, src + (map[j + 2] - base), 4);
        std::memcpy(&d, src + (map[j + 3] - base), 4);
        std::uint8_t* const out = dst + 3 * j;
        std::memcpy(out, &a, 4);
        std::memcpy(out + 3, &b, 4);
        std::memcpy(out + 6, &c, 4);
        std::memcpy(out + 9, &d, 4);
    }
    for (; j + 1 < count; ++j) std::memcpy(dst + 3 * j, src + (map[j] - base), 4);
    if (j < count) std::memcpy(dst + 3 * j, src + (map[j] - base), 3);
}

}  // namespace

void resampleBgr24Plain(const std::uint16_t* map, std::uint32_t count, const std::uint8_t* src, std::uint32_t,
                        std::uint8_t* dst) {
    plainFrom(0, map, count, src, dst);
}

#ifdef RASTEL_AVX2_RESAMPLE

bool avx2ResampleAvailable() { return win16::processorHas(win16::VectorLevel::Avx2); }

__attribute__((target("avx2"))) void resampleBgr24Avx2(const std::uint16_t* map, std::uint32_t count,
                                                       const std::uint8_t* src, std::uint32_t readable,
                                                       std::uint8_t* dst) {
    const std::uint32_t base = map[0];
    // Eight pixels a step, four in each 128-bit lane. Each step stores 32
    // bytes (the upper lane's at 12), the last four belonging to the next
    // pixel, so it runs only where ten pixels are left; and the upper lane
    // loads 32 bytes from its first pixel's, so only while they are readable.
    std::uint32_t steps = count >= 10 ? (count - 10) / 8 + 1 : 0;
    while (steps > 0 && map[8 * steps - 4] - base + 32 > readable) --steps;

    // Lane l's entries less its first (entry 4l), the low byte of entry k to
    // bytes 3k to 3k + 2, plus the byte within the pixel.
    const __m256i firstOfLane = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,  //
                                                 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9);
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 2, 2, 2, 4, 4, 4, 6, 6, 6, -1, -1, -1, -1,  //
                                            8, 8, 8, 10, 10, 10, 12, 12, 12, 14, 14, 14, -1, -1, -1, -1);
    const __m256i within = _mm256_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 0, 0, 0,  //
                                            0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 0, 0, 0);
    // A lane's last entry (word 3 or 7) at most 29 past its first: the four
    // pixels' bytes end inside its 32-byte window.
    const __m256i lastOfLane = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
    const __m256i span = _mm256_set1_epi16(29);
    const __m256i fifteen = _mm256_set1_epi8(15), sixteen = _mm256_set1_epi8(16);
    const std::uint8_t* const from = src - base;  // entry e's bytes at from + e

    std::uint32_t j = 0;
    for (; j < 8 * steps; j += 8) {
        const __m256i entries = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + j)));
        const __m256i offsets = _mm256_sub_epi16(entries, _mm256_shuffle_epi8(entries, firstOfLane));
        std::uint8_t* const out = dst + 3 * j;
        if (!_mm256_testz_si256(_mm256_cmpgt_epi16(offsets, span), lastOfLane)) {
            // Too far apart for one window: these eight as the plain way does.
            for (std::uint32_t k = 0; k < 8; ++k) std::memcpy(out + 3 * k, from + map[j + k], 4);
            continue;
        }
        const __m256i index = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, spread), within);
        const __m256i fromLow = _mm256_or_si256(index, _mm256_cmpgt_epi8(index, fifteen));
        const __m256i fromHigh = _mm256_sub_epi8(index, sixteen);  // below 16: negative, so zero
        const std::uint8_t* const lane0 = from + map[j];
        const std::uint8_t* const lane1 = from + map[j + 4];
        const __m256i low = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(lane1),
                                                reinterpret_cast<const __m128i*>(lane0));
        const __m256i high = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(lane1 + 16),
                                                 reinterpret_cast<const __m128i*>(lane0 + 16));
        const __m256i bytes =
            _mm256_or_si256(_mm256_shuffle_epi8(low, fromLow), _mm256_shuffle_epi8(high, fromHigh));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(bytes, 1));
    }
    plainFrom(j, map, count, src, dst);
}

#else

bool avx2ResampleAvailable() { return false; }

void resampleBgr24Avx2(const std::uint16_t* map, std::uint32_t count, const std::uint8_t* src,
                       std::uint32_t readable, std::uint8_t* dst) {
    resampleBgr24Plain(map, count, src, readable, dst);
}

#endif

}  // namespace rastel
