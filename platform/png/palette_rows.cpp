/*
 * Reduces a true-colour picture to palette indices and packs such indices into bytes. paletteOf
 * numbers the colours in one pass through a small hash table, giving up at the 257th, then
 * renumbers them so that translucent ones lead. bitsForColours turns the final count into a depth,
 * and packIndices writes one row at that depth.
 */
#include "png/palette_rows.h"

#include <cstring>

namespace win16::png {

bool paletteOf(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
               int bytesPerPixel, Palette& palette, std::unique_ptr<std::uint8_t[]>& indices) {
    const bool alpha = bytesPerPixel == 4;
    // An open-addressed table of colour + 1 (0 marks a free slot), four
    // times as large as the most colours kept. Runs of one colour, common
    // in such pictures, skip the look-up.
    constexpr std::uint32_t Slots = 1024;
    std::uint64_t keys[Slots] = {};
    std::uint8_t values[Slots];
    std::uint32_t count = 0;
    std::array<std::array<std::uint8_t, 4>, 256> found;
    // Left as they are until written: most true-colour pictures show their
    // 257th colour within a row.
    const std::size_t indexCount = std::size_t{width} * height;
    indices.reset(new std::uint8_t[indexCount]);
    std::uint8_t* to = indices.get();
    // No key is 0, so the first pixel always goes through the look-up.
    std::uint64_t lastKey = 0;
    std::uint8_t lastIndex = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* p = pixels + stride * y;
        for (std::uint32_t x = 0; x < width; ++x, p += bytesPerPixel) {
            // With three bytes a pixel p[3] is not read: it belongs to the next pixel, or lies
            // past the end.
            const std::uint32_t colour = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                         std::uint32_t{p[2]} << 8 | (alpha ? p[3] : 255u);
            // The sum is made in 64 bits because opaque white, 0xFFFFFFFF, would wrap to 0 in 32
            // and look like a free slot.
            const std::uint64_t key = std::uint64_t{colour} + 1;
            if (key != lastKey) {
                // The top 10 bits of the product give a slot from 0 to 1023. At most 256 slots are
                // ever taken, so the probing below always meets the key or a free slot.
                std::uint32_t slot = static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 54);
                while (keys[slot] != key && keys[slot] != 0) slot = (slot + 1) & (Slots - 1);
                if (keys[slot] == 0) {
                    // On this way out the palette has not been touched and the indices are
                    // released.
                    if (count == 256) {
                        indices.reset();
                        return false;
                    }
                    keys[slot] = key;
                    values[slot] = static_cast<std::uint8_t>(count);
                    found[count] = {p[0], p[1], p[2], static_cast<std::uint8_t>(colour)};
                    ++count;
                }
                lastKey = key;
                lastIndex = values[slot];
            }
            *to++ = lastIndex;
        }
    }
    // Translucent colours first, each group in the order first seen.
    std::uint8_t renumber[256];
    palette.count = 0;
    // The first pass takes colours with alpha below 255, the second the rest. Opaque red seen
    // before a half-clear blue gives renumber {1, 0}, and every index is then swapped.
    for (int opaque = 0; opaque < 2; ++opaque)
        for (std::uint32_t i = 0; i < count; ++i)
            if ((found[i][3] == 255) == (opaque == 1)) {
                renumber[i] = static_cast<std::uint8_t>(palette.count);
                palette.rgba[palette.count++] = found[i];
            }
    bool moved = false;
    // When the order did not change, the second walk over all the pixels is saved.
    for (std::uint32_t i = 0; i < count; ++i) moved |= renumber[i] != i;
    if (moved)
        for (std::size_t i = 0; i < indexCount; ++i) indices[i] = renumber[indices[i]];
    return true;
}

int bitsForColours(std::uint32_t count) {
    if (count <= 2) return 1;
    // There is no 3-bit depth in PNG, so 5 colours already take 4 bits.
    if (count <= 4) return 2;
    if (count <= 16) return 4;
    return 8;
}

namespace {

// The whole bytes of a row, with the pixels a byte known when compiled, so
// that the loop is unrolled and vectorised.
template <int Bits>
void packWholeBytes(const std::uint8_t* indices, std::size_t bytes, std::uint8_t* out) {
    constexpr int perByte = 8 / Bits;
    constexpr std::uint32_t mask = (1u << Bits) - 1;
    for (std::size_t b = 0; b < bytes; ++b) {
        std::uint32_t v = 0;
        // With 2 bits, indices 1, 2, 3, 0 become 01 10 11 00, which is 0x6C.
        for (int k = 0; k < perByte; ++k) v = v << Bits | (indices[perByte * b + static_cast<std::size_t>(k)] & mask);
        out[b] = static_cast<std::uint8_t>(v);
    }
}

}  // namespace

void packIndices(const std::uint8_t* indices, std::size_t n, int bits, std::uint8_t* out) {
    if (bits == 8) {
        std::memcpy(out, indices, n);
        return;
    }
    const int perByte = 8 / bits;
    const std::uint32_t mask = (1u << bits) - 1;
    const std::size_t whole = n / static_cast<std::size_t>(perByte);
    // Turns the run-time depth into a compiled one; bits must be 1, 2, 4 or 8, as the default case
    // packs 4.
    switch (bits) {
        case 1: packWholeBytes<1>(indices, whole, out); break;
        case 2: packWholeBytes<2>(indices, whole, out); break;
        default: packWholeBytes<4>(indices, whole, out); break;
    }
    indices += whole * static_cast<std::size_t>(perByte);
    const std::size_t rest = n - whole * static_cast<std::size_t>(perByte);
    if (rest) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < rest; ++k) v = v << bits | (indices[k] & mask);
        // Moves the leftover pixels up to the high bits: five pixels at 2 bits leave one, shifted
        // by 2 * 3 = 6, so index 3 gives 0xC0.
        out[whole] = static_cast<std::uint8_t>(v << (bits * (perByte - static_cast<int>(rest))));
    }
}

}  // namespace win16::png
