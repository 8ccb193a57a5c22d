// ZTFILLRECT through each display path, read back as device pixels, and
// XCLEARPIXBUFF.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/memory.h>

#include <cstring>
#include <vector>

#include "gdi_world.h"
#include "engine_state.h"
#include "support/device_rows.h"

namespace {

using namespace testsupport;
using gditest::MemoryBitmap;
using gditest::World;
using rastel::State;

constexpr uint8_t kEntry = 7;
// What the tables give entry 7: Lut, BmpLut, Lut2, BmpLut2, plain then X half.
constexpr uint8_t kPlain[4] = {0x3C, 0x5A, 0x69, 0x78};
constexpr uint8_t kX[4] = {0x1E, 0x2D, 0x4B, 0x87};

int bitsOf(int depth) { return depth <= 5 ? 4 : depth; }

// The value a window pixel of the fill shows: row r of the image, column c
// counted from the fill line's start.
uint32_t expectedValue(int depth, int r, int c) {
    if (depth == 8) return 200;
    if (depth == 24) return 0x30 | 0x20 << 8 | 0x10 << 16;  // blue, green, red of entry 7
    unsigned t = 0;
    bool x = false;
    if (depth == 4) t = unsigned(r) & 1;
    if (depth == 5) {
        t = unsigned(r) & 3;
        x = (c & 3) >= 2;
    }
    const uint8_t packed = x ? kX[t] : kPlain[t];
    return (c & 1) ? packed & 15 : packed >> 4;
}

struct FillScreen {
    int depth;
    World world;
    MemoryBitmap line;
    FillScreen(int depth, int width, int height)
        : depth(depth), world(bitsOf(depth), int16_t(width), int16_t(height)), line(world.dc, int16_t(width), 1) {
        XINITSQRTBL();
        GETCOLORDEPTH(int16_t(depth));
        XSETWINPARMS(1, line.bitmap, world.dc, line.dc, 0, 0, 0, 0, width);
        UPDATELUT(kEntry, 9);
        UPDATEBMP(9, 200);
        SAVEDACTBL24(0x10, 0x20, 0x30, kEntry);
        if (depth <= 5) {
            UPDATELUT(kEntry, kPlain[0]);
            UPDATEBMP(kEntry, kPlain[1]);
            UPDATELUT2(kEntry, kPlain[2]);
            UPDATEBMP2(kEntry, kPlain[3]);
            UPDATEXLUT(kEntry, kX[0]);
            UPDATEXBMP(kEntry, kX[1]);
            UPDATEXLUT2(kEntry, kX[2]);
            UPDATEXBMP2(kEntry, kX[3]);
            INITVGADIB(width, 1);
        } else if (depth > 8) {
            INITTRUDIB(width, 1);
        }
    }
    std::vector<std::vector<uint32_t>> pixels() const {
        return windowPixels(world.dc, bitsOf(depth), 0, 0, world.width, world.height);
    }
};

class RectFill : public ::testing::Test {
protected:
    void SetUp() override { Win16ResetFaults(); }
    void TearDown() override {
        EXPECT_EQ(Win16FaultCount(), 0u);
        GETCOLORDEPTH(8);
        XINITSQRTBL();
    }
};

// Every pixel of the rectangle shows the entry as a decoded pixel of that
// row and column would, and nothing else on the window changes.
TEST_F(RectFill, FillsThroughTheDisplayPathOfEachDepth) {
    struct Case {
        int depth;
        int16_t left, top, width, height, colorIndex, xOffset, yOffset;
    } cases[] = {
        {8, 3, 1, 9, 4, kEntry, 0, 0},      // BmpLut[Lut[7]] = 200
        {24, 3, 1, 9, 4, kEntry, 0, 0},     // entry 7's colour, the tables ignored
        {16 + 8, 0, 0, 120, 1, 263, 0, 0},  // the low byte: entry 7
        {4, 0, 10, 9, 3, kEntry, 0, 0},     // rows 10, 12 through Lut, 11 through BmpLut
        {5, 1, 6, 9, 4, kEntry, 0, 0},      // rows 8, 9, 6, 7 through Lut, BmpLut, Lut2, BmpLut2
        {5, 0, 0, 13, 5, kEntry, 2, 1},     // an odd width: the last pixel is filled too
        {3, 2, 3, 7, 2, kEntry, 0, 0},
        {8, 5, 2, 6, 3, kEntry, 100, 50},  // the first row at window (105, 52)
        {4, 5, 2, 6, 3, kEntry, 100, 50},
        {24, 0, 0, 0, 5, kEntry, 0, 0},  // nothing: no width
        {24, 0, 0, 5, 0, kEntry, 0, 0},  // nothing: no height
        {5, 0, 0, -4, 5, kEntry, 0, 0},
        {8, 0, 0, 5, -32768, kEntry, 0, 0},
        {24, 110, 55, 32767, 32767, kEntry, 0, 0},  // cut by the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << c.depth << ", rectangle " << c.left << "," << c.top << " "
                                          << c.width << "x" << c.height);
        FillScreen screen(c.depth, 120, 60);
        ZTFILLRECT(c.left, c.top, c.width, c.height, c.colorIndex, c.xOffset, c.yOffset);
        const auto got = screen.pixels();
        const int x0 = c.left + c.xOffset, y0 = c.top + c.yOffset;
        int wrong = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x) {
                const bool inside = x >= x0 && x < x0 + c.width && y >= y0 && y < y0 + c.height;
                const uint32_t want = inside ? expectedValue(c.depth, y - c.yOffset, x - x0) : 0;
                if (got[y][x] != want && wrong++ < 3)
                    ADD_FAILURE() << "window " << x << ", " << y << ": " << got[y][x] << " instead of " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Lines wider than the buffers are drawn in pieces that keep the line's
// column phases.
TEST_F(RectFill, WideRectanglesAreFilledWhole) {
    for (int depth : {5, 24, 8}) {
        SCOPED_TRACE(depth);
        FillScreen screen(depth, 20000, 2);
        ZTFILLRECT(0, 0, 20000, 2, kEntry, 0, 0);
        const auto got = screen.pixels();
        int wrong = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 20000; ++x)
                if (got[y][x] != expectedValue(depth, y, x) && wrong++ < 3)
                    ADD_FAILURE() << x << ", " << y << ": " << got[y][x];
        EXPECT_EQ(wrong, 0);
    }
}

// Before the look-up tables have addresses the 16-colour paths have
// nothing to pack with and draw nothing.
TEST_F(RectFill, SixteenColoursWithoutTablesDrawNothing) {
    for (int depth : {3, 4, 5}) {
        FillScreen screen(depth, 16, 4);
        std::memset(State.LutPointers, 0, sizeof State.LutPointers);
        const uint32_t draws = Win16DrawCount(screen.world.display);
        ZTFILLRECT(0, 0, 16, 4, kEntry, 0, 0);
        EXPECT_EQ(Win16DrawCount(screen.world.display), draws) << depth;
    }
}

TEST_F(RectFill, ClearingThePixelBufferStaysInsideIt) {
    struct Case {
        int16_t count;
        size_t zeroed;
    } cases[] = {{0, 0}, {10, 10}, {-1, 0}, {-32768, 0}, {6148, 6148}, {32767, 6148}};
    for (const Case& c : cases) {
        std::memset(State.PixelBuffer, 0x5A, sizeof State.PixelBuffer);
        State.TgaBuffer[0] = 0x5A;
        XCLEARPIXBUFF(c.count);
        size_t zeros = 0;
        while (zeros < sizeof State.PixelBuffer && State.PixelBuffer[zeros] == 0) ++zeros;
        EXPECT_EQ(zeros, c.zeroed) << c.count;
        for (size_t i = zeros; i < sizeof State.PixelBuffer; ++i) ASSERT_EQ(State.PixelBuffer[i], 0x5A) << c.count;
        EXPECT_EQ(State.TgaBuffer[0], 0x5A) << c.count;
    }
}

}  // namespace
