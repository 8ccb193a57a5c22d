// The 24-bit line expansion. The permute way holds the three 256-byte DAC
// tables in twelve 512-bit registers, looks 64 pixels up in each (two
// 128-entry permutes and a choice by the index's top bit), and interleaves
// the three planes into 192 bytes of blue, green, red with three more
// permutes: no per-pixel work at all.
#include "rastel/core/line_expansion.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RASTEL_PERMUTE_EXPANSION 1
#include <immintrin.h>
#endif

namespace rastel {

void expandBgr24Portable(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue,
                         const std::uint8_t* green, const std::uint8_t* red, std::uint32_t* table, std::uint8_t* out) {
    std::uint32_t i = 0;
    if (n >= 64) {
        // One look-up and one four-byte store a pixel: the fourth byte is
        // the next pixel's blue. The table is rebuilt every line, as the
        // DAC tables may have changed since the last.
        for (std::uint32_t c = 0; c < 256; ++c)
            table[c] = std::uint32_t(blue[c]) | (std::uint32_t(green[c]) << 8) | (std::uint32_t(red[c]) << 16);
        for (; i + 4 < n; i += 4) {
            std::uint32_t four;
            std::memcpy(&four, px + i, 4);
            std::memcpy(out + 3 * i, &table[four & 0xFF], 4);
            std::memcpy(out + 3 * i + 3, &table[(four >> 8) & 0xFF], 4);
            std::memcpy(out + 3 * i + 6, &table[(four >> 16) & 0xFF], 4);
            std::memcpy(out + 3 * i + 9, &table[four >> 24], 4);
        }
        for (; i + 1 < n; ++i) std::memcpy(out + 3 * i, &table[px[i]], 4);
    }
    // The last pixel takes three bytes, so that nothing after the line changes.
    for (; i < n; ++i) {
        const std::uint8_t p = px[i];
        out[3 * i] = blue[p];
        out[3 * i + 1] = green[p];
        out[3 * i + 2] = red[p];
    }
}

#ifdef RASTEL_PERMUTE_EXPANSION

namespace {

#define RASTEL_PERMUTE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// For output register k (bytes 64k to 64k + 63 of a 192-byte group), byte t
// is channel (64k + t) mod 3 of pixel (64k + t) / 3. The first permute takes
// blue (index q) or green (64 + q) from the two planes; red bytes are then
// put in under a mask.
struct Interleave {
    alignas(64) std::uint8_t fromBlueGreen[3][64];
    alignas(64) std::uint8_t fromRed[3][64];
    std::uint64_t redBytes[3];
};

constexpr Interleave makeInterleave() {
    Interleave t{};
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 64; ++b) {
            const int j = 64 * k + b, q = j / 3, channel = j % 3;
            t.fromBlueGreen[k][b] = static_cast<std::uint8_t>(channel == 1 ? 64 + q : q);
            t.fromRed[k][b] = static_cast<std::uint8_t>(q);
            if (channel == 2) t.redBytes[k] |= std::uint64_t{1} << b;
        }
    return t;
}

constexpr Interleave kInterleave = makeInterleave();

struct Plane {
    __m512i low0, low1, high0, high1;  // entries 0-63, 64-127, 128-191, 192-255
};

RASTEL_PERMUTE_TARGET inline Plane loadPlane(const std::uint8_t* t) {
    return Plane{_mm512_loadu_si512(t), _mm512_loadu_si512(t + 64), _mm512_loadu_si512(t + 128),
                 _mm512_loadu_si512(t + 192)};
}

RASTEL_PERMUTE_TARGET inline __m512i lookUp(const Plane& p, __m512i x, __mmask64 high) {
    return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(p.low0, x, p.low1),
                                  _mm512_permutex2var_epi8(p.high0, x, p.high1));
}

struct Group {
    __m512i out[3];
};

RASTEL_PERMUTE_TARGET inline Group expandGroup(__m512i x, const Plane& b, const Plane& g, const Plane& r) {
    const __mmask64 high = _mm512_movepi8_mask(x);
    const __m512i blue = lookUp(b, x, high), green = lookUp(g, x, high), red = lookUp(r, x, high);
    Group group;
    for (int k = 0; k < 3; ++k) {
        const __m512i bg = _mm512_permutex2var_epi8(blue, _mm512_load_si512(kInterleave.fromBlueGreen[k]), green);
        group.out[k] = _mm512_mask_permutexvar_epi8(bg, kInterleave.redBytes[k],
                                                    _mm512_load_si512(kInterleave.fromRed[k]), red);
    }
    return group;
}

inline std::uint64_t lowBits(std::uint32_t count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

}  // namespace

bool permuteExpansionAvailable() {
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vbmi");
    return available;
}

RASTEL_PERMUTE_TARGET void expandBgr24Permute(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue,
                                              const std::uint8_t* green, const std::uint8_t* red,
                                              std::uint8_t* out) {
    const Plane b = loadPlane(blue), g = loadPlane(green), r = loadPlane(red);
    std::uint32_t i = 0;
    for (; i + 64 <= n; i += 64, out += 192) {
        const Group group = expandGroup(_mm512_loadu_si512(px + i), b, g, r);
        for (int k = 0; k < 3; ++k) _mm512_storeu_si512(out + 64 * k, group.out[k]);
    }
    if (i == n) return;
    // The line's end: pixels past it are not read, bytes past it not written.
    const std::uint32_t rest = n - i, bytes = 3 * rest;
    const Group group = expandGroup(_mm512_maskz_loadu_epi8(lowBits(rest), px + i), b, g, r);
    for (std::uint32_t k = 0; k < 3 && 64 * k < bytes; ++k)
        _mm512_mask_storeu_epi8(out + 64 * k, lowBits(bytes - 64 * k), group.out[k]);
}

#else

bool permuteExpansionAvailable() { return false; }

void expandBgr24Permute(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue, const std::uint8_t* green,
                        const std::uint8_t* red, std::uint8_t* out) {
    std::uint32_t table[256];
    expandBgr24Portable(px, n, blue, green, red, table, out);
}

#endif

}  // namespace rastel
