// The column and row maps of a resize, and their read-back.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <vector>

#include "engine_state.h"

namespace {

using rastel::State;

std::vector<uint16_t> columnEntries(int count) {
    std::vector<uint16_t> out;
    for (int i = 0; i < count; ++i) out.push_back(READXPT(int16_t(i)));
    return out;
}

std::vector<uint16_t> rowEntries(int count) {
    std::vector<uint16_t> out;
    for (int i = 0; i < count; ++i) out.push_back(READYPT(int16_t(i)));
    return out;
}

class ResizeMaps : public ::testing::Test {
protected:
    void TearDown() override { GETCOLORDEPTH(8); }
};

TEST_F(ResizeMaps, ColumnMapsHoldByteOffsetsAndAClosingEntry) {
    struct Case {
        int16_t depth, newWidth, oldWidth;
        std::vector<uint16_t> entries;  // entries 0 to newWidth, the closing one last
    } cases[] = {
        {8, 4, 2, {0, 0, 1, 1, 1}}, {16, 4, 2, {0, 0, 2, 2, 2}}, {24, 4, 2, {0, 0, 3, 3, 3}},
        {8, 3, 10, {0, 3, 6, 6}},   {4, 3, 10, {0, 3, 6, 6}},    {15, 5, 5, {0, 2, 4, 6, 8, 8}},
        {8, 1, 100, {0, 0}},
    };
    for (const Case& c : cases) {
        GETCOLORDEPTH(c.depth);
        XRESIZEPARMS(c.newWidth, c.oldWidth);
        EXPECT_EQ(columnEntries(c.newWidth + 1), c.entries) << c.depth << ": " << c.newWidth << "/" << c.oldWidth;
        EXPECT_EQ(State.ColumnMapWidth, c.newWidth);
    }
    // READXPT gives the offset, not the column.
    GETCOLORDEPTH(24);
    XRESIZEPARMS(4, 2);
    EXPECT_EQ(READXPT(2), 3);
}

TEST_F(ResizeMaps, RowMapsHoldSourceRows) {
    struct Case {
        int16_t newHeight, oldHeight;
        std::vector<uint16_t> entries;
    } cases[] = {
        {5, 5, {0, 1, 2, 3, 4, 4}},
        {1, 100, {0, 0}},
        {6, 3, {0, 0, 1, 1, 2, 2, 2}},
        {3, 7, {0, 2, 4, 4}},
    };
    for (int16_t depth : {8, 24}) {
        GETCOLORDEPTH(depth);  // rows have no pixel size
        for (const Case& c : cases) {
            YRESIZEPARMS(c.newHeight, c.oldHeight);
            EXPECT_EQ(rowEntries(c.newHeight + 1), c.entries) << c.newHeight << "/" << c.oldHeight;
        }
    }
}

// Sizes the maps cannot hold are cut to them; a new size of 0 or less makes
// an empty map and writes nothing past its entry 0.
TEST_F(ResizeMaps, BadSizesStayInsideTheMaps) {
    struct Case {
        int16_t newSize, oldSize;
        uint16_t columns, rows;        // the map sizes made
        uint16_t lastColumn, lastRow;  // their closing entries
    } cases[] = {
        {0, 50, 0, 0, 0, 0},
        {-5, 50, 0, 0, 0, 0},
        {-32768, -32768, 0, 0, 0, 0},
        {10, -3, 10, 10, 0, 0},
        {10, 0, 10, 10, 0, 0},
        {9000, 9000, 8320, 4096, 8319 * 9000 / 8320, 4095 * 9000 / 4096},
        {32767, 32767, 8320, 4096, 8319 * 32767 / 8320, 4095 * 32767 / 4096},
    };
    GETCOLORDEPTH(8);
    for (const Case& c : cases) {
        XRESIZEPARMS(1, 1);
        YRESIZEPARMS(1, 1);
        State.ColumnMap[1] = State.RowMap[1] = 0xBEEF;  // what an empty map must leave
        XRESIZEPARMS(c.newSize, c.oldSize);
        YRESIZEPARMS(c.newSize, c.oldSize);
        EXPECT_EQ(State.ColumnMapWidth, c.columns) << c.newSize;
        EXPECT_EQ(State.RowMapHeight, c.rows) << c.newSize;
        EXPECT_EQ(READXPT(int16_t(c.columns)), c.lastColumn) << c.newSize;
        EXPECT_EQ(READYPT(int16_t(c.rows)), c.lastRow) << c.newSize;
        if (c.columns == 0) {
            EXPECT_EQ(State.ColumnMap[1], 0xBEEF);
            EXPECT_EQ(State.RowMap[1], 0xBEEF);
        }
    }
}

// At 3 bytes a pixel columns past 21845 have no 16-bit offset: they keep
// the last offset that fits, and the map never goes back.
TEST_F(ResizeMaps, OffsetsBeyondSixteenBitsStayAtTheLastWholePixel) {
    GETCOLORDEPTH(24);
    XRESIZEPARMS(8000, 30000);
    uint16_t previous = 0;
    for (int i = 0; i <= 8000; ++i) {
        const uint16_t e = READXPT(int16_t(i));
        ASSERT_GE(e, previous) << i;
        ASSERT_EQ(e % 3, 0) << i;
        previous = e;
    }
    EXPECT_EQ(READXPT(1000), 1000 * 30000 / 8000 * 3);
    EXPECT_EQ(READXPT(7999), 65535);
}

TEST_F(ResizeMaps, AboveTwentyFourBitsTheMapStaysAsItWas) {
    GETCOLORDEPTH(16);
    XRESIZEPARMS(4, 2);
    GETCOLORDEPTH(32);
    XRESIZEPARMS(3, 10);
    EXPECT_EQ(columnEntries(5), (std::vector<uint16_t>{0, 0, 2, 2, 2}));
    EXPECT_EQ(State.ColumnMapWidth, 4);
    EXPECT_EQ(State.ColumnMapFactor, 2);
}

// The builders count in the storage of the HSV value, which then holds the
// index of the closing entry.
TEST_F(ResizeMaps, TheBuildersLeaveTheirCountInTheHsvValue) {
    struct Case {
        int16_t depth;
        bool columns;
        int16_t newSize, oldSize;
        int16_t counter;
    } cases[] = {
        {8, true, 7, 3, 7},  {8, false, 7, 3, 7}, {24, true, 9000, 5, 8320}, {8, false, 9000, 5, 4096},
        {8, true, -3, 5, 0}, {8, false, 0, 5, 0}, {32, true, 5, 2, 5},
    };
    for (const Case& c : cases) {
        GETCOLORDEPTH(c.depth);
        RGB2HSV(10, 200, 30);
        ASSERT_EQ(GETHSVVAL(), 200);
        if (c.columns)
            XRESIZEPARMS(c.newSize, c.oldSize);
        else
            YRESIZEPARMS(c.newSize, c.oldSize);
        EXPECT_EQ(GETHSVVAL(), c.counter) << c.newSize;
    }
}

TEST_F(ResizeMaps, ReadBackOutsideTheStorageAnswersZero) {
    GETCOLORDEPTH(8);
    XRESIZEPARMS(8320, 32767);
    YRESIZEPARMS(4096, 32767);
    EXPECT_NE(READXPT(8320), 0);
    EXPECT_NE(READYPT(4096), 0);
    for (int16_t i : {-1, -32768, 8321, 32767}) EXPECT_EQ(READXPT(i), 0) << i;
    for (int16_t i : {-1, -32768, 4097, 32767}) EXPECT_EQ(READYPT(i), 0) << i;
}

}  // namespace
