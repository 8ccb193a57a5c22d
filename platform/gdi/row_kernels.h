// Whole-row conversions of SetDIBitsToDevice that a processor with 512-bit
// byte permutes does 32 pixels a step, with the portable loop beside each
// for other processors. Both ways give the same words.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WIN16_PERMUTE_ROWS 1
#include <immintrin.h>
#endif

#include "colours.h"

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

inline bool permuteRowsAvailable() {
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vbmi");
    return available;
}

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

inline void packRow565(const uint8_t* bgr, int32_t n, uint8_t* out) {
    if (permuteRowsAvailable()) packRow565Permute(bgr, n, out);
    else packRow565Portable(bgr, n, out);
}

#else

inline bool permuteRowsAvailable() { return false; }
inline void packRow565Permute(const uint8_t* bgr, int32_t n, uint8_t* out) { packRow565Portable(bgr, n, out); }
inline void packRow565(const uint8_t* bgr, int32_t n, uint8_t* out) { packRow565Portable(bgr, n, out); }

#endif

}  // namespace win16::gdi
