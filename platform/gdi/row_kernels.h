// Whole-row conversions of SetDIBitsToDevice that a processor with 512-bit
// byte permutes does 32 pixels a step and one with AVX2 16 pixels a step,
// with the portable loop beside each for other processors. All ways give
// the same words; OSTREL_SIMD caps the choice (win16/vector_level.h).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WIN16_PERMUTE_ROWS 1
#include <immintrin.h>
#endif

#include "colours.h"
#include <win16/vector_level.h>

namespace win16::gdi {

// n pixels of blue, green, red bytes to n little-endian 5-6-5 words. Reads
// exactly 3n bytes and writes exactly 2n.
inline void packRow565Portable(const uint8_t* bgr, int32_t n, uint8_t* out) {
    if (n <= 0) return;
    // Four bytes read a pixel (its three and the next pixel's blue), three
    // for the last, so that nothing past the row is read.
    int32_t i = 0;
    for (; i + 1 < n; ++i, bgr += 3, out += 2) {
        uint32_t v;
        std::memcpy(&v, bgr, 4);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
        const uint32_t word = ((v >> 8) & 0xF800u) | ((v >> 5) & 0x07E0u) | ((v >> 3) & 0x001Fu);
        out[0] = static_cast<uint8_t>(word);
        out[1] = static_cast<uint8_t>(word >> 8);
    }
    const uint16_t last = pack565(bgr[2], bgr[1], bgr[0]);
    out[0] = static_cast<uint8_t>(last);
    out[1] = static_cast<uint8_t>(last >> 8);
}

#ifdef WIN16_PERMUTE_ROWS

inline bool permuteRowsAvailable() { return processorHas(VectorLevel::Avx512); }
inline bool avx2RowsAvailable() { return processorHas(VectorLevel::Avx2); }

namespace detail {

// Word i of a step takes blue and green of pixel i from source bytes 3i and
// 3i + 1, red (in its high byte) from 3i + 2.
struct Gather565 {
    alignas(64) uint8_t blueGreen[64];
    alignas(64) uint8_t red[64];
};

constexpr Gather565 makeGather565() {
    Gather565 g{};
    for (int i = 0; i < 32; ++i) {
        g.blueGreen[2 * i] = static_cast<uint8_t>(3 * i);
        g.blueGreen[2 * i + 1] = static_cast<uint8_t>(3 * i + 1);
        g.red[2 * i] = static_cast<uint8_t>(3 * i + 2);
        g.red[2 * i + 1] = static_cast<uint8_t>(3 * i + 2);
    }
    return g;
}

inline constexpr Gather565 kGather565 = makeGather565();

inline uint64_t lowBits(uint32_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i pack565Step(__m512i low, __m512i high) {
    const __m512i bg = _mm512_permutex2var_epi8(low, _mm512_load_si512(kGather565.blueGreen), high);
    const __m512i rr = _mm512_permutex2var_epi8(low, _mm512_load_si512(kGather565.red), high);
    const __m512i red = _mm512_and_si512(rr, _mm512_set1_epi16(static_cast<short>(0xF800)));
    const __m512i green = _mm512_and_si512(_mm512_srli_epi16(bg, 5), _mm512_set1_epi16(0x07E0));
    const __m512i blue = _mm512_and_si512(_mm512_srli_epi16(bg, 3), _mm512_set1_epi16(0x001F));
    return _mm512_or_si512(red, _mm512_or_si512(green, blue));
}

}  // namespace detail

// The same words as packRow565Portable, 32 pixels (96 bytes) a step; the
// row's end is read and written under byte masks.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void packRow565Permute(const uint8_t* bgr, int32_t n,
                                                                                     uint8_t* out) {
    if (n <= 0) return;
    const uint32_t count = static_cast<uint32_t>(n);
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32, bgr += 96, out += 64) {
        const __m512i low = _mm512_loadu_si512(bgr);
        const __m512i high = _mm512_maskz_loadu_epi8(detail::lowBits(32), bgr + 64);
        _mm512_storeu_si512(out, detail::pack565Step(low, high));
    }
    if (i == count) return;
    const uint32_t bytes = 3 * (count - i);
    const __m512i low = _mm512_maskz_loadu_epi8(detail::lowBits(bytes), bgr);
    const __m512i high = _mm512_maskz_loadu_epi8(bytes > 64 ? detail::lowBits(bytes - 64) : 0, bgr + 64);
    _mm512_mask_storeu_epi8(out, detail::lowBits(2 * (count - i)), detail::pack565Step(low, high));
}

namespace detail {

// Eight pixels' 24 bytes, loaded as bytes 0-15 and 12-27, to eight words in
// the low halves of eight 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i pack565Eight(const uint8_t* bgr) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i raw = _mm256_inserti128_si256(_mm256_castsi128_si256(
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr))),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 12)), 1);
    const __m256i v = _mm256_shuffle_epi8(raw, spread);
    const __m256i red = _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xF800));
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(v, 5), _mm256_set1_epi32(0x07E0));
    const __m256i blue = _mm256_and_si256(_mm256_srli_epi32(v, 3), _mm256_set1_epi32(0x001F));
    return _mm256_or_si256(red, _mm256_or_si256(green, blue));
}

}  // namespace detail

// The same words as packRow565Portable, 16 pixels a step. The loads of a
// step reach 4 bytes past its 48, so the last 18 pixels or fewer take the
// portable loop and nothing past the row is read.
__attribute__((target("avx2"))) inline void packRow565Avx2(const uint8_t* bgr, int32_t n, uint8_t* out) {
    if (n <= 0) return;
    int32_t i = 0;
    for (; i + 18 <= n; i += 16, bgr += 48, out += 32) {
        const __m256i words = _mm256_packus_epi32(detail::pack565Eight(bgr), detail::pack565Eight(bgr + 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(words, 0xD8));
    }
    packRow565Portable(bgr, n - i, out);
}

inline void packRow565(const uint8_t* bgr, int32_t n, uint8_t* out) {
    switch (allowedVectorLevel()) {
        case VectorLevel::Avx512: packRow565Permute(bgr, n, out); break;
        case VectorLevel::Avx2: packRow565Avx2(bgr, n, out); break;
        case VectorLevel::Plain: packRow565Portable(bgr, n, out); break;
    }
}

#else

inline bool permuteRowsAvailable() { return false; }
inline bool avx2RowsAvailable() { return false; }
inline void packRow565Permute(const uint8_t* bgr, int32_t n, uint8_t* out) { packRow565Portable(bgr, n, out); }
inline void packRow565Avx2(const uint8_t* bgr, int32_t n, uint8_t* out) { packRow565Portable(bgr, n, out); }
inline void packRow565(const uint8_t* bgr, int32_t n, uint8_t* out) { packRow565Portable(bgr, n, out); }

#endif

}  // namespace win16::gdi
