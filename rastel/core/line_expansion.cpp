// The 24-bit line expansion. The permute way holds the three 256-byte DAC
// tables in twelve 512-bit registers, looks 64 pixels up in each (two
// 128-entry permutes and a choice by the index's top bit), and interleaves
// the three planes into 192 bytes of blue, green, red with three more
// permutes: no per-pixel work at all. The 256-bit way has only 16-entry
// byte shuffles: it looks up 32 pixels at a time by shuffles where all of
// them are below 16 (the small palettes of line art and dithered images),
// or, on lines where most groups of 32 keep to one high nibble (drawings
// and wide bands of few colours), where they share it, from that 16-entry
// slice of the tables; otherwise it loads eight four-byte colours of the
// portable way's table into a vector and packs them to 24 bytes with one
// shuffle and one store (fewer stores than the table's one a pixel: 0.7 of
// its time; the gather instruction took twice its time). Where lines of
// many colours go on long enough to pay for it, a table of every pair of
// colours halves those loads and the inserts that bound them (photo and
// plasma about 0.75 of the four-byte way's time; eight-byte stores of each
// pair instead of the vector packing gained nothing, and keys of a pixel
// and its difference to the next, for a smaller working set, cost more to
// compute than they saved).
#include "core/line_expansion.h"

#include <win16/vector_level.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RASTEL_PERMUTE_EXPANSION 1
#include <immintrin.h>
#endif

namespace rastel {

namespace {

void makeColourTable(const std::uint8_t* blue, const std::uint8_t* green, const std::uint8_t* red,
                     std::uint32_t* table) {
    // Rebuilt every line, as the DAC tables may have changed since the last.
    for (std::uint32_t c = 0; c < 256; ++c)
        table[c] = std::uint32_t(blue[c]) | (std::uint32_t(green[c]) << 8) | (std::uint32_t(red[c]) << 16);
}

// Pixels [i, end) through the table, one four-byte store a pixel: the fourth
// byte is the next pixel's blue, so the pixel at `end` must still be in the
// line.
inline void expandThroughTable(const std::uint8_t* px, std::uint32_t i, std::uint32_t end, const std::uint32_t* table,
                               std::uint8_t* out) {
    for (; i + 4 <= end; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, px + i, 4);
        std::memcpy(out + 3 * i, &table[four & 0xFF], 4);
        std::memcpy(out + 3 * i + 3, &table[(four >> 8) & 0xFF], 4);
        std::memcpy(out + 3 * i + 6, &table[(four >> 16) & 0xFF], 4);
        std::memcpy(out + 3 * i + 9, &table[four >> 24], 4);
    }
    for (; i < end; ++i) std::memcpy(out + 3 * i, &table[px[i]], 4);
}

}  // namespace

void expandBgr24Portable(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue, const std::uint8_t* green,
                         const std::uint8_t* red, std::uint32_t* table, std::uint8_t* out) {
    std::uint32_t i = 0;
    if (n >= 64) {
        makeColourTable(blue, green, red, table);
        expandThroughTable(px, 0, n - 1, table, out);
        i = n - 1;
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

#define RASTEL_AVX2_TARGET __attribute__((target("avx2")))

// Output bytes 32k to 32k + 31 of a 32-pixel group: byte j is channel j mod 3
// of pixel j / 3. Each 16-byte half shuffles from a half of the pixels that
// holds all of its pixels: both halves from pixels 0-15 for k = 0, from
// 0-15 and 16-31 for k = 1, from 16-31 for k = 2.
struct Spread {
    alignas(32) std::uint8_t pixel[3][32];  // pixel j / 3 within its half
    alignas(32) std::uint8_t green[3][32];  // 0x80 on green bytes
    alignas(32) std::uint8_t red[3][32];    // 0x80 on red bytes
};

constexpr Spread makeSpread() {
    Spread t{};
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 32; ++b) {
            const int j = 32 * k + b, q = j / 3, channel = j % 3;
            const int base = k == 0 ? 0 : k == 2 ? 16 : (b < 16 ? 0 : 16);
            t.pixel[k][b] = static_cast<std::uint8_t>(q - base);
            t.green[k][b] = channel == 1 ? 0x80 : 0;
            t.red[k][b] = channel == 2 ? 0x80 : 0;
        }
    return t;
}

constexpr Spread kSpread = makeSpread();

RASTEL_AVX2_TARGET inline __m256i loadConst(const std::uint8_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

RASTEL_AVX2_TARGET inline __m256i loadAny(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// 32 pixels, all below 16, to 96 bytes.
RASTEL_AVX2_TARGET inline void expandSmall32(__m256i x, __m256i b, __m256i g, __m256i r, std::uint8_t* out) {
    const __m256i halves[3] = {_mm256_permute2x128_si256(x, x, 0x00), x, _mm256_permute2x128_si256(x, x, 0x11)};
    for (int k = 0; k < 3; ++k) {
        const __m256i at = _mm256_shuffle_epi8(halves[k], loadConst(kSpread.pixel[k]));
        const __m256i bg = _mm256_blendv_epi8(_mm256_shuffle_epi8(b, at), _mm256_shuffle_epi8(g, at),
                                              loadConst(kSpread.green[k]));
        const __m256i bgr = _mm256_blendv_epi8(bg, _mm256_shuffle_epi8(r, at), loadConst(kSpread.red[k]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k), bgr);
    }
}

// Eight pixels' four-byte colours from the table, packed to 24 bytes in
// the low 24 of the vector.
RASTEL_AVX2_TARGET inline __m256i expandEight(const std::uint8_t* px, const std::uint32_t* table) {
    std::uint64_t e;
    std::memcpy(&e, px, 8);
    __m128i low = _mm_cvtsi32_si128(static_cast<int>(table[e & 0xFF]));
    low = _mm_insert_epi32(low, static_cast<int>(table[(e >> 8) & 0xFF]), 1);
    low = _mm_insert_epi32(low, static_cast<int>(table[(e >> 16) & 0xFF]), 2);
    low = _mm_insert_epi32(low, static_cast<int>(table[(e >> 24) & 0xFF]), 3);
    __m128i high = _mm_cvtsi32_si128(static_cast<int>(table[(e >> 32) & 0xFF]));
    high = _mm_insert_epi32(high, static_cast<int>(table[(e >> 40) & 0xFF]), 1);
    high = _mm_insert_epi32(high, static_cast<int>(table[(e >> 48) & 0xFF]), 2);
    high = _mm_insert_epi32(high, static_cast<int>(table[e >> 56]), 3);
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i v = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), pack);
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

// The 24 bytes with one store of 32: the 8 after them must be free to write.
RASTEL_AVX2_TARGET inline void storeEight(__m256i v, std::uint8_t* out) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
}

// The 24 bytes and nothing after them.
RASTEL_AVX2_TARGET inline void storeEightExactly(__m256i v, std::uint8_t* out) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(v));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(v, 1));
}

// The pair table's entry for px[0], px[1].
inline std::uint32_t pairKey(const std::uint8_t* px) {
    std::uint16_t key;
    std::memcpy(&key, px, 2);
    return key;
}

// Pixels [0, count) through the pair table, count >= 4: one load and one
// eight-byte store per two pixels, each store's last two bytes overwritten
// by the next. The line's last pair (or single pixel) is shifted in with
// the bytes before it, so nothing after the 3 * count bytes is written.
inline void expandThroughPairs(const std::uint8_t* px, std::uint32_t count, const std::uint64_t* pairs,
                               std::uint8_t* out) {
    std::uint64_t previous = 0;
    std::uint32_t j = 0;
    for (; j + 2 < count; j += 2) {
        previous = pairs[pairKey(px + j)];
        std::memcpy(out + 3 * j, &previous, 8);
    }
    if (count - j == 2) {
        const std::uint64_t last = (previous >> 32) | (pairs[pairKey(px + j)] << 16);
        std::memcpy(out + 3 * j - 2, &last, 8);
    } else {
        const std::uint64_t last = (previous >> 8) | (pairs[px[j]] << 40);
        std::memcpy(out + 3 * j - 5, &last, 8);
    }
}

// Eight pixels through the pair table, packed to 24 bytes in the low 24
// of the vector (like expandEight, with half its loads and inserts).
RASTEL_AVX2_TARGET inline __m256i expandEightPairs(const std::uint8_t* px, const std::uint64_t* pairs) {
    std::uint32_t two[4] = {pairKey(px), pairKey(px + 2), pairKey(px + 4), pairKey(px + 6)};
    const __m128i low = _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + two[0])),
                                         static_cast<long long>(pairs[two[1]]), 1);
    const __m128i high = _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + two[2])),
                                          static_cast<long long>(pairs[two[3]]), 1);
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1,  //
                                          0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    const __m256i v = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), pack);
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

// The portable way's table, eight entries a store: the three channels
// interleaved with a zero byte by unpacking (an eighth of the scalar
// build's time, which a line of a few hundred pixels felt).
RASTEL_AVX2_TARGET inline void makeColourTableAvx2(const std::uint8_t* blue, const std::uint8_t* green,
                                                   const std::uint8_t* red, std::uint32_t* table) {
    const __m256i zero = _mm256_setzero_si256();
    for (int c = 0; c < 256; c += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blue + c));
        const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(green + c));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(red + c));
        // Unpacking stays within 128-bit lanes: q0 holds entries 0-3 and
        // 16-19, q1 4-7 and 20-23, q2 8-11 and 24-27, q3 12-15 and 28-31.
        const __m256i bgLow = _mm256_unpacklo_epi8(b, g), bgHigh = _mm256_unpackhi_epi8(b, g);
        const __m256i rLow = _mm256_unpacklo_epi8(r, zero), rHigh = _mm256_unpackhi_epi8(r, zero);
        const __m256i q0 = _mm256_unpacklo_epi16(bgLow, rLow), q1 = _mm256_unpackhi_epi16(bgLow, rLow);
        const __m256i q2 = _mm256_unpacklo_epi16(bgHigh, rHigh), q3 = _mm256_unpackhi_epi16(bgHigh, rHigh);
        auto* t = reinterpret_cast<__m256i*>(table + c);
        _mm256_storeu_si256(t, _mm256_permute2x128_si256(q0, q1, 0x20));
        _mm256_storeu_si256(t + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
        _mm256_storeu_si256(t + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
        _mm256_storeu_si256(t + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
    }
}

// Every pair of the four-byte table's colours, a row of 256 firsts for
// each second.
RASTEL_AVX2_TARGET void makePairsAvx2(const std::uint32_t* table, std::uint64_t* pairs) {
    for (unsigned second = 0; second < 256; ++second) {
        const __m256i high = _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{table[second]} << 24));
        auto* row = reinterpret_cast<__m256i*>(pairs + 256 * second);
        for (unsigned first = 0; first < 256; first += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + first));
            _mm256_storeu_si256(row + first / 4, _mm256_or_si256(_mm256_cvtepu32_epi64(four), high));
        }
    }
}

// How a line looks up the groups that shuffles cannot do, chosen at the
// first of them.
struct LineLookup {
    bool chosen = false;
    bool tableMade = false;
    const std::uint64_t* pairs = nullptr;
};

RASTEL_AVX2_TARGET inline bool sameTables(const Bgr24Pairs& p, const std::uint8_t* blue, const std::uint8_t* green,
                                          const std::uint8_t* red) {
    __m256i differ = _mm256_setzero_si256();
    for (int c = 0; c < 256; c += 32) {
        differ = _mm256_or_si256(differ, _mm256_xor_si256(loadAny(p.blue + c), loadAny(blue + c)));
        differ = _mm256_or_si256(differ, _mm256_xor_si256(loadAny(p.green + c), loadAny(green + c)));
        differ = _mm256_or_si256(differ, _mm256_xor_si256(loadAny(p.red + c), loadAny(red + c)));
    }
    return _mm256_testz_si256(differ, differ);
}

// `left`: the line's pixels from the first group that needs it, counted
// towards the pair table.
RASTEL_AVX2_TARGET void chooseLookup(LineLookup& lookup, std::uint32_t left, const std::uint8_t* blue,
                                     const std::uint8_t* green, const std::uint8_t* red, std::uint32_t* table,
                                     Bgr24Pairs* pairs) {
    lookup.chosen = true;
    if (pairs) {
        if (!sameTables(*pairs, blue, green, red)) {
            std::memcpy(pairs->blue, blue, 256);
            std::memcpy(pairs->green, green, 256);
            std::memcpy(pairs->red, red, 256);
            pairs->made = false;
            pairs->pixelsSinceChange = 0;
        }
        if (!pairs->made) {
            pairs->pixelsSinceChange += std::min(left, kBgr24PairsPayAfter);
            if (pairs->pixelsSinceChange >= kBgr24PairsPayAfter) {
                makeColourTableAvx2(blue, green, red, table);
                lookup.tableMade = true;
                makePairsAvx2(table, pairs->colours);
                pairs->made = true;
            }
        }
        if (pairs->made) {
            lookup.pairs = pairs->colours;
            return;
        }
    }
    if (!lookup.tableMade) makeColourTableAvx2(blue, green, red, table);
    lookup.tableMade = true;
}

// Entries base to base + 15 of a 256-byte table in both lanes.
RASTEL_AVX2_TARGET inline __m256i sliceOf(const std::uint8_t* t, unsigned base) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + base)));
}

// Whether at least half of a sample of the line's 32-pixel groups (every
// fourth) that have indices above 15 keep to one high nibble, so that
// trying the slice shuffles on each such group pays. On a line where few
// do, the try is a branch mispredicted too often (a photo's window path
// took 1.2 times as long).
RASTEL_AVX2_TARGET inline bool mostGroupsInOneSlice(const std::uint8_t* px, std::uint32_t n) {
    const __m256i high = _mm256_set1_epi8(static_cast<char>(0xF0));
    std::uint32_t large = 0, within = 0;
    for (std::uint32_t j = 0; j + 32 <= n; j += 128) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + j));
        const __m256i low = _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(px[j] & 0xF0)));
        large += static_cast<std::uint32_t>(!_mm256_testz_si256(x, high));
        within += static_cast<std::uint32_t>(_mm256_testz_si256(low, high) && (px[j] & 0xF0));
    }
    return large > 0 && 2 * within >= large;
}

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

bool permuteExpansionAvailable() { return win16::processorHas(win16::VectorLevel::Avx512); }

bool avx2ExpansionAvailable() { return win16::processorHas(win16::VectorLevel::Avx2); }

// The whole 32-pixel groups of the line.
// Two copies, so that the loop without slices keeps its registers and its
// layout (a shared loop took granite's shuffle steps out of line).
template <bool Slices>
RASTEL_AVX2_TARGET inline void expandGroupsAvx2(const std::uint8_t* px, std::uint32_t groups, const std::uint8_t* end,
                                                const std::uint8_t* blue, const std::uint8_t* green,
                                                const std::uint8_t* red, std::uint32_t* table, Bgr24Pairs* pairs,
                                                LineLookup& lookup, std::uint8_t* out) {
    const __m256i b = sliceOf(blue, 0), g = sliceOf(green, 0), r = sliceOf(red, 0);
    const __m256i above15 = _mm256_set1_epi8(static_cast<char>(0xF0));
    for (std::uint32_t k = 0; k < groups; ++k, px += 32, out += 96) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px));
        if (_mm256_testz_si256(x, above15)) {
            expandSmall32(x, b, g, r, out);
            continue;
        }
        if constexpr (Slices) {
            // All 32 share their high nibble: shuffles from that slice of the tables.
            const unsigned base = px[0] & 0xF0u;
            const __m256i low = _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(base)));
            if (_mm256_testz_si256(low, above15)) {
                expandSmall32(low, sliceOf(blue, base), sliceOf(green, base), sliceOf(red, base), out);
                continue;
            }
        }
        if (!lookup.chosen)
            chooseLookup(lookup, static_cast<std::uint32_t>(end - px), blue, green, red, table, pairs);
        if (lookup.pairs) {
            for (int e = 0; e < 3; ++e) storeEight(expandEightPairs(px + 8 * e, lookup.pairs), out + 24 * e);
            storeEightExactly(expandEightPairs(px + 24, lookup.pairs), out + 72);
            continue;
        }
        // The table's colours, eight gathered into a vector by scalar loads
        // (the gather instruction measured slower).
        for (int e = 0; e < 3; ++e) storeEight(expandEight(px + 8 * e, table), out + 24 * e);
        storeEightExactly(expandEight(px + 24, table), out + 72);
    }
}

RASTEL_AVX2_TARGET void expandBgr24Avx2(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue,
                                        const std::uint8_t* green, const std::uint8_t* red, std::uint32_t* table,
                                        Bgr24Pairs* pairs, std::uint8_t* out) {
    const std::uint32_t groups = n / 32;
    // Up to the first group with an index above 15 no choice is needed,
    // and a line that has none (line art, dithered pictures) is not sampled.
    std::uint32_t k = 0;
    {
        const __m256i b = sliceOf(blue, 0), g = sliceOf(green, 0), r = sliceOf(red, 0);
        const __m256i above15 = _mm256_set1_epi8(static_cast<char>(0xF0));
        for (; k < groups; ++k) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + 32 * k));
            if (!_mm256_testz_si256(x, above15)) break;
            expandSmall32(x, b, g, r, out + 96 * k);
        }
    }
    LineLookup lookup;
    if (k < groups) {
        const std::uint8_t* rest = px + 32 * k;
        std::uint8_t* restOut = out + 96 * k;
        if (mostGroupsInOneSlice(rest, n - 32 * k))
            expandGroupsAvx2<true>(rest, groups - k, px + n, blue, green, red, table, pairs, lookup, restOut);
        else
            expandGroupsAvx2<false>(rest, groups - k, px + n, blue, green, red, table, pairs, lookup, restOut);
    }
    std::uint32_t i = 32 * groups;
    out += 96 * groups;
    if (i + 8 <= n) {
        if (!lookup.chosen) chooseLookup(lookup, n - i, blue, green, red, table, pairs);
        if (lookup.pairs) {
            expandThroughPairs(px + i, n - i, lookup.pairs, out);
            return;
        }
        if (!lookup.tableMade) makeColourTableAvx2(blue, green, red, table);
    }
    for (; i + 8 <= n; i += 8, out += 24) storeEightExactly(expandEight(px + i, table), out);
    // Fewer than 8 left: a byte at a time, nothing past the line.
    for (; i < n; ++i, out += 3) {
        const std::uint8_t p = px[i];
        out[0] = blue[p];
        out[1] = green[p];
        out[2] = red[p];
    }
}

RASTEL_PERMUTE_TARGET void expandBgr24Permute(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue,
                                              const std::uint8_t* green, const std::uint8_t* red, std::uint8_t* out) {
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
bool avx2ExpansionAvailable() { return false; }

void expandBgr24Avx2(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue, const std::uint8_t* green,
                     const std::uint8_t* red, std::uint32_t* table, Bgr24Pairs*, std::uint8_t* out) {
    expandBgr24Portable(px, n, blue, green, red, table, out);
}

void expandBgr24Permute(const std::uint8_t* px, std::uint32_t n, const std::uint8_t* blue, const std::uint8_t* green,
                        const std::uint8_t* red, std::uint8_t* out) {
    std::uint32_t table[256];
    expandBgr24Portable(px, n, blue, green, red, table, out);
}

#endif

}  // namespace rastel
