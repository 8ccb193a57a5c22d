// The vector way maps first (32 pixels a step) and packs after (16 bytes a
// step from 32 mapped pixels). Byte k is written after pixels 2k and 2k + 1
// are read, and no step reads a byte an earlier step wrote, so the line ends
// as the one-pass portable way leaves it. At the first index above 15 the
// rest of the line goes the portable way, so that lines of many colours
// cost one test more than it, not a second pass.
#include "core/nibble_packing.h"

#include <win16/vector_level.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RASTEL_AVX2_PACKING 1
#include <immintrin.h>
#endif

namespace rastel {

namespace {

// The table half of pixel i: columns 2 and 3 of every four take the second.
inline std::uint32_t halfOf(std::uint32_t i, bool quad) { return quad ? (i & 2) << 7 : 0; }

}  // namespace

namespace {

// Pairs from `firstPair` on, in one pass: byte k is made once pixels 2k and
// 2k + 1 are mapped, and lies at or before them. The layout is a template
// argument so that the plain layout's loop has no half to choose.
template <bool Quad>
void mapAndPackFrom(std::uint8_t* px, const std::uint8_t* table, std::uint32_t n, std::uint32_t firstPair) {
    const std::uint32_t pairs = n / 2;
    for (std::uint32_t k = firstPair; k < pairs; ++k) {
        const std::uint8_t* t = table + halfOf(2 * k, Quad);
        const std::uint8_t even = t[px[2 * k]], odd = t[px[2 * k + 1]];
        px[2 * k] = even;
        px[2 * k + 1] = odd;
        px[k] = static_cast<std::uint8_t>((even & 0xF0) | (odd & 0x0F));
    }
    if (n & 1) {
        const std::uint8_t even = table[halfOf(n - 1, Quad) + px[n - 1]];
        px[n - 1] = even;
        px[pairs] = static_cast<std::uint8_t>((even & 0xF0) | (px[n] & 0x0F));
    }
}

void mapAndPackFrom(std::uint8_t* px, const std::uint8_t* table, std::uint32_t n, std::uint32_t firstPair, bool quad) {
    if (quad)
        mapAndPackFrom<true>(px, table, n, firstPair);
    else
        mapAndPackFrom<false>(px, table, n, firstPair);
}

}  // namespace

void mapAndPackPortable(std::uint8_t* px, const std::uint8_t* table, std::uint32_t n, bool quad) {
    mapAndPackFrom(px, table, n, 0, quad);
}

#ifdef RASTEL_AVX2_PACKING

bool avx2PackingAvailable() { return win16::processorHas(win16::VectorLevel::Avx2); }

namespace {

// Bytes [from, to) packed from the mapped pixels 2k, 2k + 1, 16 a step.
__attribute__((target("avx2"))) void packMapped(std::uint8_t* px, std::uint32_t from, std::uint32_t to) {
    // Word k of the mapped line is pixel 2k in its low byte, 2k + 1 in its high.
    const __m256i high = _mm256_set1_epi16(0x00F0), low = _mm256_set1_epi16(0x000F);
    std::uint32_t k = from;
    for (; k + 16 <= to; k += 16) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + 2 * k));
        const __m256i bytes = _mm256_or_si256(_mm256_and_si256(w, high), _mm256_and_si256(_mm256_srli_epi16(w, 8), low));
        // Sixteen words to sixteen bytes: each lane packs its eight, and
        // the lanes' low halves are put side by side.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(bytes, bytes), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + k), _mm256_castsi256_si128(packed));
    }
    for (; k < to; ++k) px[k] = static_cast<std::uint8_t>((px[2 * k] & 0xF0) | (px[2 * k + 1] & 0x0F));
}

}  // namespace

__attribute__((target("avx2"))) void mapAndPackAvx2(std::uint8_t* px, const std::uint8_t* table, std::uint32_t n,
                                                    bool quad) {
    const __m256i first = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
    const __m256i second =
        quad ? _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 256))) : first;
    // 0xFF on columns 2 and 3 of every four: those take the second half.
    const __m256i columns23 = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
    const __m256i above15 = _mm256_set1_epi8(static_cast<char>(0xF0));
    const std::uint32_t pairs = n / 2;
    std::uint32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
        if (!_mm256_testz_si256(x, above15)) {
            // A larger index: the line has more colours than the shuffles
            // hold. The pixels mapped so far are packed, the rest go the
            // portable way from pair i / 2 on (its bytes lie before them).
            packMapped(px, 0, i / 2);
            mapAndPackFrom(px, table, n, i / 2, quad);
            return;
        }
        const __m256i mapped =
            _mm256_blendv_epi8(_mm256_shuffle_epi8(first, x), _mm256_shuffle_epi8(second, x), columns23);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + i), mapped);
    }
    for (; i < n; ++i) px[i] = table[halfOf(i, quad) + px[i]];
    packMapped(px, 0, pairs);
    if (n & 1) px[pairs] = static_cast<std::uint8_t>((px[n - 1] & 0xF0) | (px[n] & 0x0F));
}

#else

bool avx2PackingAvailable() { return false; }

void mapAndPackAvx2(std::uint8_t* px, const std::uint8_t* table, std::uint32_t n, bool quad) {
    mapAndPackPortable(px, table, n, quad);
}

#endif

}  // namespace rastel
