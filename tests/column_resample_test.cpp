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

}  // namespace
