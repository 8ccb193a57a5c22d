// Where decoded lines go: the row order, the place of a row in the memory
// image, and the transparent colour.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <cstring>
#include <vector>

#include "core/line_output.h"
#include "core/row_order.h"
#include "engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"

namespace {

using namespace testsupport;
using rastel::State;

// The rows that `lines` successive lines go to.
std::vector<int> rowSequence(int top, int height, bool interlaced, int lines) {
    // LineRow has to start at the top row and PassIndex at 0, or the sequence would carry on from
    // where the last one stopped.
    State.TopRow = uint16_t(top);
    State.ImageHeight = uint16_t(height);
    State.EndRow = uint16_t(top + height);
    State.Interlaced = interlaced;
    State.LineRow = uint16_t(top);
    State.PassIndex = 0;
    std::vector<int> rows;
    for (int i = 0; i < lines; ++i) {
        rows.push_back(State.LineRow);
        rastel::advanceRow();
    }
    return rows;
}

TEST(LineOutputRows, InterlaceOrders) {
    struct Case {
        int top, height;
        std::vector<int> rows;
    };
    // The lists follow the four GIF passes, counted from the top row and not from row 0: every
    // eighth row, the rows halfway between, then every fourth from 2, then the odd ones. A pass
    // that would start below the image is skipped: with height 3 nothing lies at 4, so row 2
    // follows row 0.
    const Case cases[] = {
        {0, 1, {0}},
        {0, 2, {0, 1}},
        {0, 3, {0, 2, 1}},
        {0, 5, {0, 4, 2, 1, 3}},
        {0, 16, {0, 8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
        {10, 16, {10, 18, 14, 22, 12, 16, 20, 24, 11, 13, 15, 17, 19, 21, 23, 25}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowSequence(c.top, c.height, true, int(c.rows.size())), c.rows) << c.height << " from " << c.top;
    }
    // Lines beyond the image go to the top row once the passes are done.
    EXPECT_EQ(rowSequence(10, 3, true, 6), (std::vector<int>{10, 12, 11, 10, 10, 10}));
    EXPECT_EQ(State.PassIndex, 4);
}

TEST(LineOutputRows, PlainOrderHasNoUpperBound) {
    // Height 2 from row 7 ends at row 8, yet the lines go on to 9 and 10: without interlacing,
    // EndRow does not stop the count.
    EXPECT_EQ(rowSequence(7, 2, false, 4), (std::vector<int>{7, 8, 9, 10}));
}

class LineOutputMemory : public ::testing::Test {
protected:
    void SetUp() override {
        resetLibrary();
        State.OriginX = 0;
        Win16ResetFaults();
    }
    // One line of `width` pixels through the output at `row`.
    void outputLine(int row, const std::vector<uint8_t>& pixels) {
        std::memcpy(State.PixelBuffer, pixels.data(), pixels.size());
        State.LineRow = uint16_t(row);
        rastel::outputLine8();
    }
};

// With 320 bytes a row and 200 rows, row 0 lies last, at 1064 + 320 * 199, and row 199 first, at
// 1064. The byte before each start shows that no line spills backwards.
TEST_F(LineOutputMemory, RowsLieBottomUpAfterTheHead) {
    MemoryImage image(320, 200, 0);
    describeMemoryOutput(image, 320);
    State.OriginX = 0;
    outputLine(0, std::vector<uint8_t>(320, 1));
    outputLine(199, std::vector<uint8_t>(320, 2));
    EXPECT_EQ(image.bytes()[1064 + 320 * 199], 1);
    EXPECT_EQ(image.bytes()[1064 + 320 * 199 - 1], 0);
    EXPECT_EQ(image.bytes()[1064], 2);
    EXPECT_EQ(image.bytes()[1063], 0);  // the head is untouched

    // These narrower lines start at column 10 over the first two, so columns 0 to 9 must keep
    // their 1s and 2s.
    State.OriginX = 10;
    describeMemoryOutput(image, 300);
    outputLine(0, std::vector<uint8_t>(300, 3));
    outputLine(199, std::vector<uint8_t>(300, 4));
    EXPECT_EQ(image.bytes()[1064 + 320 * 199 + 9], 1);
    EXPECT_EQ(image.bytes()[1064 + 320 * 199 + 10], 3);
    EXPECT_EQ(image.bytes()[1064 + 9], 2);
    EXPECT_EQ(image.bytes()[1064 + 10], 4);
}

TEST_F(LineOutputMemory, RowOffsetsPast64KLieInTheNextTile) {
    MemoryImage image(320, 300, 0);
    describeMemoryOutput(image, 300);
    State.OriginX = 10;
    outputLine(0, std::vector<uint8_t>(300, 7));
    const uint32_t at = 1064 + 320 * 299 + 10;  // 96754
    ASSERT_GT(at, 65536u);
    // A far offset has 16 bits, so byte 96754 is reached through the next selector, 8 further on,
    // at offset 96754 - 65536 = 31218.
    const FarPtr next = MAKE_FAR(FAR_SELECTOR(image.far()) + 8, at - 65536);
    EXPECT_EQ(Win16PeekByte(next), 7);
    EXPECT_EQ(Win16PeekByte(Win16HugeAdd(next, -1)), 0);
    EXPECT_EQ(Win16FaultCount(), 0u);
}

TEST_F(LineOutputMemory, DecodedLinesLandAtOriginXInTheirRows) {
    std::vector<int> codes{4};
    for (int line = 0; line < 5; ++line)
        for (int i = 0; i < 3; ++i) codes.push_back(line % 4);
    // At code size 2, code 4 clears the table and 5 ends the data. The fifth line holds 4 % 4 = 0,
    // which still stands out against the 0xEE fill.
    codes.push_back(5);
    const std::vector<uint8_t> data = subBlocks(packCodes(codes, 2));
    MemoryImage image(16, 20, 0xEE);
    describeMemoryOutput(image, 3);
    decodeBytes(data,
                {.minCodeSize = 2, .originX = 5, .topRow = 10, .lineWidth = 3, .imageHeight = 5, .interlaced = true});
    // Interlaced from row 10: lines 0..4 go to rows 10, 14, 12, 11, 13.
    const int rows[5] = {10, 14, 12, 11, 13};
    // Five columns from column 4 take in one untouched column on each side of the pixels at 5 to
    // 7.
    for (int line = 0; line < 5; ++line) {
        EXPECT_EQ(image.rowCopy(rows[line], 4, 5),
                  (std::vector<uint8_t>{0xEE, uint8_t(line % 4), uint8_t(line % 4), uint8_t(line % 4), 0xEE}))
            << line;
    }
    EXPECT_EQ(image.rowCopy(9, 0, 16), std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(image.rowCopy(15, 0, 16), std::vector<uint8_t>(16, 0xEE));
}

TEST_F(LineOutputMemory, TransparentPixelsKeepTheImage) {
    MemoryImage image(8, 4, 9);
    describeMemoryOutput(image, 8);
    State.TransparentMode = 2;
    State.TransparentIndex = 5;
    // The pixels of index 5 take the image's own 9 at their place, so copying the changed line
    // leaves those bytes of the image as they were.
    outputLine(1, {5, 1, 5, 2, 3, 5, 5, 4});
    EXPECT_EQ(image.rowCopy(1, 0, 8), (std::vector<uint8_t>{9, 1, 9, 2, 3, 9, 9, 4}));
    // The window would draw the same: the line itself was changed.
    EXPECT_EQ(std::vector<uint8_t>(State.PixelBuffer, State.PixelBuffer + 8),
              (std::vector<uint8_t>{9, 1, 9, 2, 3, 9, 9, 4}));
    State.TransparentMode = 0;
}

TEST_F(LineOutputMemory, PixelsFromLineBytesOnAreNeverReplaced) {
    // A line of 7 pixels moves 4 bytes (rounded down): pixels 4..6 keep 5.
    MemoryImage image(8, 2, 9);
    XSETWINPARMS(0, 0, 0, 0, 0, 0, 0, 0, 7);
    SETSCREENPARMS(8, 2);
    SETMEMBUFF(1);
    PASSMEMDIBPTR(image.far());
    SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
    State.TransparentMode = 1;
    State.TransparentIndex = 5;
    // The four pixels that move are all transparent and become 9, so the image reads 9 throughout;
    // only PixelBuffer shows where the replacing stops.
    outputLine(0, {5, 5, 5, 5, 5, 5, 5});
    EXPECT_EQ(std::vector<uint8_t>(State.PixelBuffer, State.PixelBuffer + 7),
              (std::vector<uint8_t>{9, 9, 9, 9, 5, 5, 5}));
    EXPECT_EQ(image.rowCopy(0, 0, 8), std::vector<uint8_t>(8, 9));
    State.TransparentMode = 0;
}

TEST_F(LineOutputMemory, WinMode3LeavesTheImageAndShowsItThroughTransparentPixels) {
    MemoryImage image(8, 2, 9);
    describeMemoryOutput(image, 8);
    XSETWINPARMS(1, 0, 0, 0, 0, 0, 0, 3, 8);
    State.TransparentMode = 2;
    State.TransparentIndex = 5;
    outputLine(0, {5, 1, 2, 5, 5, 3, 4, 5});
    EXPECT_EQ(image.rowCopy(0, 0, 8), std::vector<uint8_t>(8, 9));
    EXPECT_EQ(std::vector<uint8_t>(State.PixelBuffer, State.PixelBuffer + 8),
              (std::vector<uint8_t>{9, 1, 2, 9, 9, 3, 4, 9}));
    // Without transparency WinMode 3 copies nothing either.
    State.TransparentMode = 0;
    outputLine(0, std::vector<uint8_t>(8, 1));
    EXPECT_EQ(image.rowCopy(0, 0, 8), std::vector<uint8_t>(8, 9));
}

TEST_F(LineOutputMemory, MemBuffModeBitZeroSelectsTheMemoryCopy) {
    // The lines hold 1 to 4, never the fill of 9, so one byte tells whether the mode copied. Row 0
    // is filled again after each mode, or an earlier copy could be taken for a new one.
    MemoryImage image(8, 2, 9);
    for (uint16_t mode : {0, 1, 2, 3}) {
        describeMemoryOutput(image, 8, mode);
        outputLine(0, std::vector<uint8_t>(8, uint8_t(mode + 1)));
        EXPECT_EQ(image.row(0)[0], (mode & 1) ? mode + 1 : 9) << mode;
        std::memset(image.row(0), 9, 8);
    }
}

TEST_F(LineOutputMemory, HotSpotsMapDepth8LinesOnly) {
    MemoryImage image(8, 2, 0);
    describeMemoryOutput(image, 4);
    // Index 1 goes to 7 in Lut and 7 to 200 in BmpLut, while 2 and 3 come out as they went in.
    UPDATELUT(1, 7);
    UPDATEBMP(7, 200);
    State.HotSpots = 1;
    outputLine(0, {1, 1, 2, 3});
    EXPECT_EQ(image.rowCopy(0, 0, 4), (std::vector<uint8_t>{200, 200, 2, 3}));
    State.ColorDepth = 24;
    std::memcpy(State.PixelBuffer, "\x01\x01\x02\x03", 4);
    // Row 1 is still all zero, so the unmapped 1, 1, 2, 3 found there come from the depth 24 line,
    // with HotSpots still on.
    State.LineRow = 1;
    rastel::outputLineDib();
    EXPECT_EQ(image.rowCopy(1, 0, 4), (std::vector<uint8_t>{1, 1, 2, 3}));
    State.HotSpots = 0;
}

}  // namespace
