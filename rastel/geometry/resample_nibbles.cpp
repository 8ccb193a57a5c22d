// Sixteen destination pixels take their bytes from a 32-byte window of the
// source row that starts at the first one's byte: the positions (start +
// entry) halved, less the first's, are the shuffle indices (below 16 from
// the window's first half, the others from its second); the low bit of each
// position picks the nibble, and pairs of nibbles are joined into bytes by
// one multiply-add. Groups whose bytes span more than the window (scales
// below a half) and the last pixels go the plain way.
#include "geometry/resample_nibbles.h"

#include <win16/vector_level.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RASTEL_AVX2_NIBBLES 1
#include <immintrin.h>
#endif

namespace rastel {

namespace {

// Pixel q of a row, the left one of a byte in its high nibble.
inline std::uint8_t nibbleAt(const std::uint8_t* src, std::uint32_t q) {
    return static_cast<std::uint8_t>((src[q >> 1] >> ((~q & 1) * 4)) & 0x0F);
}

// Pixels [j, end) (j even) two a byte.
void plainPairs(std::uint32_t j, std::uint32_t end, const std::uint16_t* map, std::uint32_t start,
                const std::uint8_t* src, std::uint8_t* dst) {
    for (; j + 1 < end; j += 2)
        dst[j >> 1] = static_cast<std::uint8_t>(nibbleAt(src, start + map[j]) << 4 | nibbleAt(src, start + map[j + 1]));
    if (j < end) dst[j >> 1] = static_cast<std::uint8_t>(nibbleAt(src, start + map[j]) << 4);
}

}  // namespace

void resampleNibblesPlain(const std::uint16_t* map, std::uint32_t count, std::uint32_t start,
                          const std::uint8_t* src, std::uint32_t, std::uint8_t* dst) {
    plainPairs(0, count, map, start, src, dst);
}

#ifdef RASTEL_AVX2_NIBBLES

bool avx2NibbleResampleAvailable() { return win16::processorHas(win16::VectorLevel::Avx2); }

__attribute__((target("avx2"))) void resampleNibblesAvx2(const std::uint16_t* map, std::uint32_t count,
                                                         std::uint32_t start, const std::uint8_t* src,
                                                         std::uint32_t readable, std::uint8_t* dst) {
    std::uint32_t j = 0;
    // The positions are taken in 16 bits: only while the last fits.
    if (count >= 16 && start + map[count - 1] <= 0xFFFF) {
        const __m256i first = _mm256_set1_epi16(static_cast<short>(start));
        const __m256i one = _mm256_set1_epi16(1);
        const __m128i fifteen = _mm_set1_epi8(15), zero = _mm_setzero_si128();
        const __m128i join = _mm_set1_epi16(0x0110);  // the left nibble times 16, the right once
        for (; j + 16 <= count; j += 16) {
            const std::uint32_t base = (start + map[j]) >> 1;
            if (((start + map[j + 15]) >> 1) - base > 31 || base + 32 > readable) {
                plainPairs(j, j + 16, map, start, src, dst);
                continue;
            }
            const __m256i q = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(map + j)), first);
            const __m256i index = _mm256_sub_epi16(_mm256_srli_epi16(q, 1), _mm256_set1_epi16(static_cast<short>(base)));
            // Indices to the low half, the nibble choices to the high one.
            const __m256i packed =
                _mm256_permute4x64_epi64(_mm256_packus_epi16(index, _mm256_and_si256(q, one)), 0xD8);
            const __m128i at = _mm256_castsi256_si128(packed);
            const __m128i right = _mm_cmpgt_epi8(_mm256_extracti128_si256(packed, 1), zero);
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + base));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + base + 16));
            const __m128i bytes =
                _mm_blendv_epi8(_mm_shuffle_epi8(low, at), _mm_shuffle_epi8(high, at), _mm_cmpgt_epi8(at, fifteen));
            const __m128i nibbles = _mm_blendv_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), fifteen),
                                                    _mm_and_si128(bytes, fifteen), right);
            const __m128i out = _mm_packus_epi16(_mm_maddubs_epi16(nibbles, join), zero);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (j >> 1)), out);
        }
    }
    plainPairs(j, count, map, start, src, dst);
}

#else

bool avx2NibbleResampleAvailable() { return false; }

void resampleNibblesAvx2(const std::uint16_t* map, std::uint32_t count, std::uint32_t start,
                         const std::uint8_t* src, std::uint32_t readable, std::uint8_t* dst) {
    resampleNibblesPlain(map, count, start, src, readable, dst);
}

#endif

}  // namespace rastel
