// The row resampler at 24 bits: every destination pixel is the source pixel
// its map entry names, for pieces of every length around the four-pixel
// step and from any first entry, and no byte after the piece changes.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <cstdint>
#include <vector>

#include "engine_state.h"
#include "geometry/column_resample.h"

namespace {

using rastel::State;

TEST(ColumnResample, TwentyFourBitPiecesOfEveryLength) {
    struct Case {
        int16_t newWidth, oldWidth;
    } cases[] = {{13, 26}, {13, 13}, {13, 5}, {13, 40}};
    GETCOLORDEPTH(24);
    for (const Case& c : cases) {
        XRESIZEPARMS(c.newWidth, c.oldWidth);
        for (uint32_t first = 0; first < 3; ++first)
            for (uint32_t count = 1; first + count <= uint32_t(c.newWidth); ++count) {
                SCOPED_TRACE(::testing::Message() << c.newWidth << " from " << c.oldWidth << ", pixels " << first
                                                  << " to " << first + count - 1);
                const rastel::Piece piece{first, count, rastel::mappedColumn(first), 0};
                std::vector<uint8_t> src(3 * size_t(c.oldWidth) + 1);
                for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + 11);
                const uint8_t* from = src.data() + 3 * piece.column;
                std::vector<uint8_t> dst(3 * count + 8, 0xEE);
                rastel::resamplePiece(24, piece, from, 0, dst.data());
                for (uint32_t j = 0; j < count; ++j) {
                    const uint32_t column = rastel::mappedColumn(first + j);
                    for (uint32_t b = 0; b < 3; ++b)
                        ASSERT_EQ(dst[3 * j + b], src[3 * column + b]) << "pixel " << j << " byte " << b;
                }
                for (size_t at = 3 * count; at < dst.size(); ++at) ASSERT_EQ(dst[at], 0xEE) << "byte " << at;
            }
    }
    GETCOLORDEPTH(8);
}

// Two pixels a byte, the left one in the high nibble: each destination pixel
// shows the source pixel its entry names, counted from the piece's first
// column and the phase of the first source byte, for every length from 0 to
// 200 and first entry 0 to 2; an odd last pixel leaves its low nibble 0, and
// nothing after the piece's bytes changes. Maps of several scales, made at
// 4 bits and at 24 (entries three times the column), and irregular ones.
TEST(ColumnResample, SixteenColourPiecesOfEveryLength) {
    struct Map {
        const char* what;
        int16_t newWidth, oldWidth, depth;  // depth 0: the irregular map below
    } maps[] = {{"half", 203, 406, 4},  {"same", 203, 203, 4},     {"enlarged", 203, 70, 4},
                {"a third", 203, 609, 4}, {"made at 24 bits", 203, 300, 24}, {"irregular", 203, 0, 0}};
    for (const Map& m : maps) {
        if (m.depth) {
            GETCOLORDEPTH(m.depth);
            XRESIZEPARMS(m.newWidth, m.oldWidth);
        } else {
            // Steps of 0 to 6 columns, repeats and jumps.
            std::uint16_t column = 0;
            for (int i = 0; i <= m.newWidth; ++i, column = std::uint16_t(column + (i * 7 + i / 3) % 7))
                State.ColumnMap[i] = column;
            State.ColumnMapWidth = std::uint16_t(m.newWidth);
            State.ColumnMapFactor = 1;
        }
        GETCOLORDEPTH(4);
        const std::uint32_t lastColumn = rastel::mappedColumn(std::uint32_t(m.newWidth));
        std::vector<uint8_t> src(lastColumn / 2 + 2);
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + 11);
        for (unsigned phase = 0; phase < 2; ++phase)
            for (uint32_t first = 0; first < 3; ++first)
                for (uint32_t count = 0; count <= 200; ++count) {
                    SCOPED_TRACE(::testing::Message() << m.what << ", phase " << phase << ", pixels " << first
                                                      << " to " << first + count);
                    const rastel::Piece piece{first, count, rastel::mappedColumn(first), 0};
                    std::vector<uint8_t> dst((count + 1) / 2 + 8, 0xEE);
                    rastel::resamplePiece(4, piece, src.data(), phase, dst.data());
                    for (uint32_t j = 0; j < count; ++j) {
                        const uint32_t q = phase + rastel::mappedColumn(first + j) - piece.column;
                        const uint32_t want = (src[q / 2] >> (q % 2 ? 0 : 4)) & 0x0F;
                        ASSERT_EQ((dst[j / 2] >> (j % 2 ? 0 : 4)) & 0x0F, want) << "pixel " << j;
                    }
                    if (count % 2) {
                        ASSERT_EQ(dst[count / 2] & 0x0F, 0) << "the odd last pixel's low nibble";
                    }
                    for (size_t at = (count + 1) / 2; at < dst.size(); ++at) ASSERT_EQ(dst[at], 0xEE) << "byte " << at;
                }
    }
    GETCOLORDEPTH(8);
}

}  // namespace
