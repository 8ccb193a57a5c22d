// Decoded lines on the stand-in's windows, read back pixel by pixel: the
// 256-colour bitmap path, 24-bit lines from the DAC tables and the three
// 16-colour packings.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <cstring>
#include <vector>

#include "core/line_output.h"
#include "engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"
#include "support/test_screen.h"

namespace {

using namespace testsupport;
using rastel::State;

// `lines` lines of `width` pixels, line k holding pixels[k] throughout,
// coded at 256 colours with a clear code before each line.
std::vector<uint8_t> solidLines(const std::vector<uint8_t>& values, int width) {
    // At code size 8, code 256 clears the string table and 257 ends the data. Each pixel is sent
    // as its own literal, and since the table starts afresh for each line, short lines stay at
    // 9-bit codes.
    std::vector<int> codes;
    for (uint8_t v : values) {
        codes.push_back(256);
        for (int i = 0; i < width; ++i) codes.push_back(v);
    }
    codes.push_back(257);
    return subBlocks(packCodes(codes, 8));
}

// The tests give the output a window, a memory image or both, run lines through it and read back
// what arrived. They share the global State, so ColorDepth and HotSpots are put back after each
// one.
class LineOutputWindow : public ::testing::Test {
protected:
    void SetUp() override {
        resetLibrary();
        State.OriginX = 0;
        Win16ResetFaults();
    }
    void TearDown() override {
        State.HotSpots = 0;
        State.ColorDepth = 8;
    }
    // Memory image, SQZ and TGA addresses and the screen parameters.
    static void describeMemory(const MemoryImage& image, uint16_t mode) {
        // Bit 0 of the mode turns on the copy to the memory image and bit 1 the drawing on the
        // window, so 3 asks for both. The library is handed the image's far address, so the image
        // has to live until the lines are out.
        SETSCREENPARMS(int16_t(image.rowBytes()), int16_t(image.rows()));
        SETMEMBUFF(int16_t(mode));
        PASSMEMDIBPTR(image.far());
        SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
        SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
    }
};

TEST_F(LineOutputWindow, Depth8GoesThroughTheLineBitmapAndBitBlt) {
    TestScreen screen(8, 40, 20, 8);
    ASSERT_TRUE(screen.ready());
    screen.fillSystemPalette();
    MemoryImage image(12, 4, 0);
    // The window origin (5, 3) and the OriginX of 2 given below put the lines at window column 7,
    // rows 3 to 6. In the memory image they start at column 2, as the window origin does not count
    // there.
    screen.describe(1, 5, 3, 0, 8);
    describeMemory(image, 3);
    GETCOLORDEPTH(8);
    const uint32_t draws = Win16DrawCount(screen.display());
    decodeBytes(solidLines({20, 30, 7, 250}, 8), {.minCodeSize = 8, .originX = 2, .lineWidth = 8, .imageHeight = 4});
    EXPECT_EQ(Win16DrawCount(screen.display()), draws + 4);
    const uint8_t values[4] = {20, 30, 7, 250};
    for (int r = 0; r < 4; ++r) {
        // At window x = OriginX + WinOriginX, y = row + WinOriginY.
        EXPECT_EQ(screen.row(7, 3 + r, 8), std::vector<Rgb>(8, screen.systemColour(values[r]))) << r;
        EXPECT_EQ(screen.row(6, 3 + r, 1), std::vector<Rgb>(1, Rgb{})) << r;
        EXPECT_EQ(image.rowCopy(r, 2, 8), std::vector<uint8_t>(8, values[r])) << r;
    }
    // If two indices shared a colour, the window comparisons could pass for a line drawn with the
    // wrong index.
    EXPECT_NE(screen.systemColour(20), screen.systemColour(30));
}

TEST_F(LineOutputWindow, HotSpotsMapBothTargetsAtDepth8) {
    TestScreen screen(8, 16, 4, 4);
    ASSERT_TRUE(screen.ready());
    screen.fillSystemPalette();
    MemoryImage image(4, 1, 0);
    screen.describe(1, 0, 0, 0, 4);
    describeMemory(image, 3);
    GETCOLORDEPTH(8);
    // Index 20 becomes 40 in Lut, and 40 becomes 60 in BmpLut. A target that missed the second
    // stage would show 40, one that missed both 20.
    UPDATELUT(20, 40);
    UPDATEBMP(40, 60);
    State.HotSpots = 1;
    decodeBytes(solidLines({20}, 4), {.minCodeSize = 8, .lineWidth = 4, .imageHeight = 1});
    EXPECT_EQ(image.rowCopy(0, 0, 4), std::vector<uint8_t>(4, 60));
    EXPECT_EQ(screen.row(0, 0, 4), std::vector<Rgb>(4, screen.systemColour(60)));
}

TEST_F(LineOutputWindow, MemBuffModeSelectsTheTargets) {
    TestScreen screen(8, 8, 2, 8);
    ASSERT_TRUE(screen.ready());
    screen.fillSystemPalette();
    GETCOLORDEPTH(8);
    for (uint16_t mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        MemoryImage image(8, 1, 0);
        // The two rows serve four modes because modes 0 and 1 draw nothing: modes 2 and 3 find
        // rows 0 and 1 still undrawn.
        screen.describe(1, 0, int16_t(mode % 2), 0, 8);  // a fresh window row for each mode
        describeMemory(image, mode);
        const uint8_t v = uint8_t(20 + mode);
        decodeBytes(solidLines({v}, 8), {.minCodeSize = 8, .lineWidth = 8, .imageHeight = 1});
        EXPECT_EQ(image.rowCopy(0, 0, 8), std::vector<uint8_t>(8, (mode & 1) ? v : 0));
        const Rgb shown = screen.row(0, mode % 2, 1)[0];
        if (mode & 2)
            EXPECT_EQ(shown, screen.systemColour(v));
        else
            EXPECT_NE(shown, screen.systemColour(v));
    }
}

TEST_F(LineOutputWindow, Depth24DrawsTheDacComponentsAsStored) {
    TestScreen screen(24, 16, 4, 4);
    ASSERT_TRUE(screen.ready());
    MemoryImage image(4, 2, 0);
    screen.describe(1, 1, 1, 0, 4);
    describeMemory(image, 3);
    GETCOLORDEPTH(24);
    // The arguments are red, green, blue and the index, but the expanded line holds blue first:
    // entry 9 with 1, 2, 3 lies in the TGA buffer as 3, 2, 1.
    SAVEDACTBL24(200, 100, 50, 7);
    SAVEDACTBL24(1, 2, 3, 9);
    INITTRUDIB(4, 1);
    decodeBytes(solidLines({7, 9}, 4), {.minCodeSize = 8, .lineWidth = 4, .imageHeight = 2});
    EXPECT_EQ(screen.row(1, 1, 4), std::vector<Rgb>(4, Rgb{200, 100, 50}));
    EXPECT_EQ(screen.row(1, 2, 4), std::vector<Rgb>(4, Rgb{1, 2, 3}));
    // The last line's blue, green, red bytes stay in the TGA buffer, its
    // indices in PixelBuffer and the memory image.
    EXPECT_EQ(std::vector<uint8_t>(State.TgaBuffer, State.TgaBuffer + 3), (std::vector<uint8_t>{3, 2, 1}));
    EXPECT_EQ(State.PixelBuffer[0], 9);
    EXPECT_EQ(image.rowCopy(0, 0, 4), std::vector<uint8_t>(4, 7));
}

TEST_F(LineOutputWindow, Depth16DrawsThroughTheSameBgrLine) {
    TestScreen screen(16, 8, 2, 4);
    ASSERT_TRUE(screen.ready());
    screen.describe(1, 0, 0, 0, 4);
    SETMEMBUFF(2);
    GETCOLORDEPTH(16);
    SAVEDACTBL24(248, 0, 128, 3);
    INITTRUDIB(4, 1);
    decodeBytes(solidLines({3}, 4), {.minCodeSize = 8, .lineWidth = 4, .imageHeight = 1});
    // A 16-bit screen keeps only five or six bits a channel, so the row is compared with its own
    // first pixel, and that pixel with 248, 0, 128 within the rounding.
    EXPECT_EQ(screen.row(0, 0, 4), std::vector<Rgb>(4, screen.row(0, 0, 1)[0]));
    const Rgb c = screen.row(0, 0, 1)[0];
    EXPECT_GE(c.r, 240);
    EXPECT_LE(c.g, 8);
    EXPECT_NEAR(c.b, 128, 8);
}

TEST_F(LineOutputWindow, DepthsWithoutALineFormatDrawNothing) {
    TestScreen screen(24, 8, 2, 4);
    ASSERT_TRUE(screen.ready());
    MemoryImage image(4, 1, 0);
    screen.describe(1, 0, 0, 0, 4);
    describeMemory(image, 3);
    INITTRUDIB(4, 1);
    // These depths stop the window side alone: the draw count stays the same while the memory
    // image still holds the 5s.
    for (uint16_t depth : {6, 7, 9, 15}) {
        GETCOLORDEPTH(int16_t(depth));
        const uint32_t draws = Win16DrawCount(screen.display());
        decodeBytes(solidLines({5}, 4), {.minCodeSize = 8, .lineWidth = 4, .imageHeight = 1});
        EXPECT_EQ(Win16DrawCount(screen.display()), draws) << depth;
        EXPECT_EQ(image.rowCopy(0, 0, 4), std::vector<uint8_t>(4, 5)) << depth;
    }
}

TEST_F(LineOutputWindow, Depth3PacksEveryRowThroughLut) {
    TestScreen screen(4, 16, 4, 4);
    ASSERT_TRUE(screen.ready());
    screen.describe(1, 0, 0, 0, 4);
    SETMEMBUFF(2);
    GETCOLORDEPTH(3);
    INITVGADIB(4, 1);
    // p * 17 puts p in both nibbles, so a pixel keeps its colour at even and odd columns. Packing
    // joins the high nibble of the even pixel to the low one of the odd: 0x11 and 0x22 make 0x12.
    for (int p = 0; p < 16; ++p) UPDATELUT(int16_t(p), int16_t(p * 17));
    // Pixels 1, 2, 3, 4 become the bytes 0x12, 0x34.
    std::vector<int> codes{256, 1, 2, 3, 4, 257};
    decodeBytes(subBlocks(packCodes(codes, 8)), {.minCodeSize = 8, .lineWidth = 4, .imageHeight = 1});
    EXPECT_EQ(State.PixelBuffer[0], 0x12);
    EXPECT_EQ(State.PixelBuffer[1], 0x34);
    EXPECT_EQ(screen.row(0, 0, 4), (std::vector<Rgb>{vgaColour(1), vgaColour(2), vgaColour(3), vgaColour(4)}));
}

TEST_F(LineOutputWindow, Depth4AlternatesLutAndBmpLutByRow) {
    TestScreen screen(4, 16, 4, 6);
    ASSERT_TRUE(screen.ready());
    screen.describe(0, 0, 0, 0, 6);
    SETMEMBUFF(2);
    GETCOLORDEPTH(4);
    INITVGADIB(6, 1);
    // The nibbles differ so that the column shows: 9 from the high one at even columns, 12 from
    // the low one at odd columns. Rows 0 and 2 go through Lut, row 1 through BmpLut.
    UPDATELUT(5, 0x9C);  // red, then blue beside it
    UPDATEBMP(5, 0xAA);  // green
    decodeBytes(solidLines({5, 5, 5}, 6), {.minCodeSize = 8, .lineWidth = 6, .imageHeight = 3});
    const Rgb red = vgaColour(9), blue = vgaColour(12), green = vgaColour(10);
    EXPECT_EQ(screen.row(0, 0, 6), (std::vector<Rgb>{red, blue, red, blue, red, blue}));
    EXPECT_EQ(screen.row(0, 1, 6), std::vector<Rgb>(6, green));
    EXPECT_EQ(screen.row(0, 2, 6), (std::vector<Rgb>{red, blue, red, blue, red, blue}));
}

TEST_F(LineOutputWindow, NoAlignAtAnOddOriginRoundsOnlyWhatIsDrawn) {
    // Three lines of 7 at column 3. Every line lands at column 3 in the
    // memory image; on the window depth 4 rounds the column and the width
    // to even, depth 5 the width only, depth 3 neither.
    struct Case {
        int16_t depth;
        int windowX, windowWidth;
    };
    // Rounding to even turns column 3 into 2 and width 7 into 6. Depth 3 thus covers columns 3 to
    // 9, depth 4 columns 2 to 7 and depth 5 columns 3 to 8.
    const Case cases[] = {{3, 3, 7}, {4, 2, 6}, {5, 3, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        resetLibrary();
        TestScreen screen(4, 16, 4, 8);
        ASSERT_TRUE(screen.ready());
        MemoryImage image(12, 3, 0);
        screen.describe(1, 0, 0, 0, 7);
        describeMemory(image, 3);
        GETCOLORDEPTH(c.depth);
        INITVGADIB(8, 1);
        // All eight tables give 0x99 for index 5, so row, column and nibble cannot change the
        // colour and the screen shows position and width alone.
        for (auto* update :
             {UPDATELUT, UPDATEBMP, UPDATELUT2, UPDATEBMP2, UPDATEXLUT, UPDATEXBMP, UPDATEXLUT2, UPDATEXBMP2})
            update(5, 0x99);
        decodeBytes(solidLines({5, 5, 5}, 7), {.minCodeSize = 8, .originX = 3, .lineWidth = 7, .imageHeight = 3});
        // The rounded column must not be written back: a changed OriginX would shift the next line
        // in the memory image too.
        EXPECT_EQ(State.OriginX, 3);
        const Rgb red = vgaColour(9), black = vgaColour(0);
        for (int y = 0; y < 3; ++y) {
            SCOPED_TRACE(y);
            EXPECT_EQ(image.rowCopy(y, 2, 9), (std::vector<uint8_t>{0, 5, 5, 5, 5, 5, 5, 5, 0}));
            std::vector<Rgb> expected(16, black);
            for (int x = c.windowX; x < c.windowX + c.windowWidth; ++x) expected[size_t(x)] = red;
            EXPECT_EQ(screen.row(0, y, 16), expected);
        }
    }
}

TEST_F(LineOutputWindow, Depth5DithersByRowAndColumn) {
    TestScreen screen(4, 16, 12, 8);
    ASSERT_TRUE(screen.ready());
    screen.describe(1, 0, 0, 0, 8);
    SETMEMBUFF(2);
    GETCOLORDEPTH(5);
    INITVGADIB(8, 1);
    // Plain half colour a, X half colour b, for each of the four tables.
    const int plain[4] = {1, 2, 3, 4}, x[4] = {9, 10, 11, 12};
    for (int q = 0; q < 4; ++q) {
        // Both nibbles hold one colour, so only the choice of table shows. Row & 3 picks the pair
        // of tables; within each four columns, 0 and 1 take the plain table and 2 and 3 the X
        // table.
        const int16_t vp = int16_t(plain[q] * 17), vx = int16_t(x[q] * 17);
        switch (q) {
            case 0: UPDATELUT(3, vp), UPDATEXLUT(3, vx); break;
            case 1: UPDATEBMP(3, vp), UPDATEXBMP(3, vx); break;
            case 2: UPDATELUT2(3, vp), UPDATEXLUT2(3, vx); break;
            case 3: UPDATEBMP2(3, vp), UPDATEXBMP2(3, vx); break;
        }
    }
    // Rows 4 to 7: Lut, BmpLut, Lut2, BmpLut2; row 6 is Lut2.
    decodeBytes(solidLines({3, 3, 3, 3}, 8), {.minCodeSize = 8, .topRow = 4, .lineWidth = 8, .imageHeight = 4});
    for (int row = 4; row < 8; ++row) {
        const int q = row & 3;
        const Rgb a = vgaColour(plain[q]), b = vgaColour(x[q]);
        EXPECT_EQ(screen.row(0, row, 8), (std::vector<Rgb>{a, a, b, b, a, a, b, b})) << row;
    }
    // The last line (row 7) packed to 4 bytes.
    EXPECT_EQ(std::vector<uint8_t>(State.PixelBuffer, State.PixelBuffer + 4),
              (std::vector<uint8_t>{0x44, 0xCC, 0x44, 0xCC}));
}

TEST_F(LineOutputWindow, TransparentPixelsShowTheMemoryImageOnTheWindow) {
    TestScreen screen(8, 8, 2, 8);
    ASSERT_TRUE(screen.ready());
    screen.fillSystemPalette();
    MemoryImage image(8, 1, 9);
    screen.describe(1, 0, 0, 3, 8);  // WinMode 3: the image stays as it is
    describeMemory(image, 3);
    GETCOLORDEPTH(8);
    // Mode 3 asks for the memory copy, but WinMode 3 holds it back. Pixels of index 5 take the
    // image's 9 before the line is drawn, so the window shows colour 9 there.
    SETTRANSCOLORIDX(2, 5);
    decodeBytes(subBlocks(packCodes({256, 5, 20, 5, 5, 21, 22, 5, 23, 257}, 8)),
                {.minCodeSize = 8, .lineWidth = 8, .imageHeight = 1});
    const Rgb c9 = screen.systemColour(9);
    EXPECT_EQ(screen.row(0, 0, 8), (std::vector<Rgb>{c9, screen.systemColour(20), c9, c9, screen.systemColour(21),
                                                     screen.systemColour(22), c9, screen.systemColour(23)}));
    EXPECT_EQ(image.rowCopy(0, 0, 8), std::vector<uint8_t>(8, 9));
    SETTRANSCOLORIDX(0, 0);
}

TEST_F(LineOutputWindow, LineLengthsBeyondTheBuffersReadOnlyTheBuffers) {
    // A line bitmap wider than PixelBuffer: SetBitmapBits takes 6148 bytes,
    // not the TGA buffer that lies after it.
    TestScreen screen(8, 8, 1, 7000);
    ASSERT_TRUE(screen.ready());
    screen.describe(1, 0, 0, 0, 7000);
    SETMEMBUFF(2);
    GETCOLORDEPTH(8);
    // This fill marks an overrun: reading past the 6148 bytes of PixelBuffer would carry 0xAB into
    // the bitmap, where byte 6148 must stay 0.
    std::memset(State.TgaBuffer, 0xAB, sizeof State.TgaBuffer);
    std::memset(State.PixelBuffer, 1, sizeof State.PixelBuffer);
    State.LineRow = 0;
    rastel::outputLine8();
    std::vector<uint8_t> bits(7000);
    ASSERT_EQ(GetBitmapBits(screen.lineBitmap(), 7000, bits.data()), 7000);
    EXPECT_EQ(bits[6147], 1);
    EXPECT_EQ(bits[6148], 0);

    // 4-bit lines described 20000 pixels wide: no more than PixelBuffer's
    // 12296 pixels are drawn.
    TestScreen wide(4, 13000, 1, 8);
    ASSERT_TRUE(wide.ready());
    // The width of 20000 exceeds both the buffer and the 13000-column window, so the cut at 2 *
    // 6148 = 12296 pixels falls where it can be seen.
    wide.describe(1, 0, 0, 0, 20000);
    SETMEMBUFF(2);
    GETCOLORDEPTH(3);
    INITVGADIB(20000, 1);
    // Every index maps to 0x99. The packer maps all 6148 entries before packing them into the
    // first 3074 bytes, so the bytes after those hold 0x99 too and colour 9 runs up to pixel
    // 12295.
    for (int p = 0; p < 256; ++p) UPDATELUT(int16_t(p), 0x99);
    // Drawing that ran on into the TGA buffer would show colour 15 from pixel 12296. The 24-bit
    // part below relies on the same fill.
    std::memset(State.TgaBuffer, 0xFF, sizeof State.TgaBuffer);
    rastel::outputLineDib();
    const std::vector<Rgb> shown = wide.row(0, 0, 13000);
    EXPECT_EQ(shown[12295], vgaColour(9));
    EXPECT_EQ(shown[12296], vgaColour(0));
    EXPECT_EQ(shown[12999], vgaColour(0));

    // 24-bit lines: at most the TGA buffer's 6401 pixels.
    TestScreen wide24(24, 7000, 1, 8);
    ASSERT_TRUE(wide24.ready());
    wide24.describe(1, 0, 0, 0, 7000);
    GETCOLORDEPTH(24);
    INITTRUDIB(7000, 1);
    // At most 6148 pixels are expanded, but the TGA buffer has room for 6401. Pixels 6148 to 6400
    // therefore show the 0xFF of the fill, and from 6401 on nothing is drawn.
    rastel::outputLineDib();
    const std::vector<Rgb> shown24 = wide24.row(0, 0, 7000);
    EXPECT_EQ(shown24[6400], (Rgb{0xFF, 0xFF, 0xFF}));  // TGA buffer bytes beyond the expanded line
    EXPECT_EQ(shown24[6401], Rgb{});
}

}  // namespace
