// The row operations on the viewer's 24-bit and 16-bit bitmaps: brightness,
// contrast, 16-bit repacking, true grey and the 2 x 2 mosaic, and the row
// exchange they share.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/memory.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine_state.h"
#include "support/row_bitmap.h"

namespace {

using rastel::State;
using testsupport::RowBitmap;
using Bytes = std::vector<uint8_t>;

// Bytes in a 24-bit row, rounded up to a multiple of 4: width 6 needs 18 and takes 20, width 4
// needs 12 and stays at 12.
uint32_t stride24(int w) { return (3u * uint32_t(w) + 3) & ~3u; }
// The same rounding for 16-bit rows. Two bytes per pixel is already even, so adding 2 is enough:
// width 3 gives 6 + 2 = 8, width 2 gives 6 masked down to 4.
uint32_t stride16(int w) { return (2u * uint32_t(w) + 2) & ~3u; }

// Only the fault count is reset between tests. The selected bitmap and buffer addresses live in
// the engine state and outlast a test, so a test has to set its own before it calls a row
// operation.
class Rows : public ::testing::Test {
protected:
    void SetUp() override { Win16ResetFaults(); }
    void TearDown() override { EXPECT_EQ(Win16FaultCount(), 0u); }
};

// Takes the top byte of a 32-bit product that wraps on purpose. The same seed always gives the
// same bytes, which lets a test rebuild the original row later instead of keeping a copy.
void fillPattern(uint8_t* p, uint32_t n, uint32_t seed) {
    for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t((i + seed) * 2654435761u >> 24);
}

// --- brightness and contrast -------------------------------------------

enum class Level {
    // Scales a channel by percent / 100, rounding down and stopping at 255: 255 at 50 gives 127,
    // 200 at 150 gives 255.
    Brightness,
    // Works around the pair 127 and 128. From 100 up the distance to the nearer of the two is
    // scaled: 200 at 150 gives 128 + 72 x 1.5 = 236. Below 100 the percentage is how far the value
    // moves towards it: 200 at 50 gives 200 - 36 = 164. So 0 and 100 both leave a value alone, and
    // 99 flattens almost completely.
    Contrast
};

// The percentage is kept as a wider unsigned and narrowed to 16 bits at the call; 65535 is the
// largest that survives this.
struct LevelCase {
    Level op;
    unsigned percent;
    uint8_t before, after;
};

// One pixel with all three channels at `v`, mask 7.
uint8_t levelOf(Level op, unsigned percent, uint8_t v) {
    // A stride of 4 is exactly one 24-bit pixel and one padding byte.
    RowBitmap bitmap(4, 1);
    bitmap.select();
    bitmap.setRow(0, {v, v, v, 0x5A});
    if (op == Level::Brightness)
        ZTBRIGHTNESS(1, 0, uint16_t(percent), 7);
    else
        ZTCONTRAST(1, 0, uint16_t(percent), 7);
    const uint8_t* p = bitmap.row(0);
    EXPECT_EQ(p[3], 0x5A) << "width 1: only bytes 0..2 are a pixel";
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
    return p[0];
}

// The values sit on the edges: both clamps, the fixed points 127 and 128, and their neighbours.
// Contrast 300 turns 129 into 128 + 3 = 131 and 126 into 127 - 3 = 124, while 127 and 128 stay.
TEST_F(Rows, BrightnessAndContrastLevels) {
    const LevelCase cases[] = {
        {Level::Brightness, 150, 100, 150}, {Level::Brightness, 150, 200, 255}, {Level::Brightness, 50, 255, 127},
        {Level::Brightness, 300, 255, 255}, {Level::Brightness, 300, 100, 255}, {Level::Brightness, 100, 173, 173},
        {Level::Brightness, 0, 173, 0},     {Level::Brightness, 65535, 1, 255}, {Level::Brightness, 99, 1, 0},
        {Level::Contrast, 150, 200, 236},   {Level::Contrast, 150, 50, 12},     {Level::Contrast, 200, 150, 172},
        {Level::Contrast, 50, 200, 164},    {Level::Contrast, 50, 50, 88},      {Level::Contrast, 99, 255, 130},
        {Level::Contrast, 99, 0, 125},      {Level::Contrast, 300, 129, 131},   {Level::Contrast, 300, 126, 124},
        {Level::Contrast, 300, 127, 127},   {Level::Contrast, 300, 128, 128},   {Level::Contrast, 1, 127, 127},
        {Level::Contrast, 1, 128, 128},     {Level::Contrast, 65535, 255, 255}, {Level::Contrast, 65535, 0, 0},
        {Level::Contrast, 65535, 129, 255}, {Level::Contrast, 65535, 126, 0},   {Level::Contrast, 100, 3, 3},
        {Level::Contrast, 0, 3, 3},         {Level::Contrast, 0, 250, 250},
    };
    for (const LevelCase& c : cases)
        EXPECT_EQ(levelOf(c.op, c.percent, c.before), c.after)
            << (c.op == Level::Brightness ? "brightness " : "contrast ") << c.percent << " of " << int(c.before);
}

// The mask is signed, as the operations take it, so -1 stands for all bits set and selects every
// channel.
struct MaskCase {
    Level op;
    unsigned percent;
    int mask;
    Bytes after;  // blue, green, red of the pixel (100, 150, 200)
};

TEST_F(Rows, ChannelMasks) {
    // Bit 0 selects blue, bit 1 green and bit 2 red, in the order of the bytes in memory. Contrast
    // 150 with mask 6 therefore leaves blue at 100 and moves green to 128 + 33 = 161.
    const MaskCase cases[] = {
        {Level::Brightness, 50, 7, {50, 75, 100}},
        {Level::Brightness, 50, 4, {100, 150, 100}},
        {Level::Brightness, 50, 1, {50, 150, 200}},
        {Level::Brightness, 50, 2, {100, 75, 200}},
        {Level::Brightness, 50, 0, {100, 150, 200}},
        {Level::Brightness, 50, 0x7FF8, {100, 150, 200}},  // only the low three bits count
        {Level::Brightness, 50, -1, {50, 75, 100}},
        {Level::Contrast, 150, 0, {100, 150, 200}},
        {Level::Contrast, 150, 6, {100, 161, 236}},
        // Below 100 the mask is not consulted.
        {Level::Contrast, 50, 0, {113, 139, 164}},
        {Level::Contrast, 50, 1, {113, 139, 164}},
    };
    for (const MaskCase& c : cases) {
        RowBitmap bitmap(12, 1);
        bitmap.select();
        // Three equal pixels fill 9 bytes of the 12-byte stride; the three sevens are padding and
        // must come back as they were.
        const Bytes row = {100, 150, 200, 100, 150, 200, 100, 150, 200, 7, 7, 7};
        bitmap.setRow(0, row);
        if (c.op == Level::Brightness)
            ZTBRIGHTNESS(3, 0, uint16_t(c.percent), int16_t(c.mask));
        else
            ZTCONTRAST(3, 0, uint16_t(c.percent), int16_t(c.mask));
        Bytes expected;
        for (int i = 0; i < 3; ++i) expected.insert(expected.end(), c.after.begin(), c.after.end());
        expected.insert(expected.end(), {7, 7, 7});
        EXPECT_EQ(bitmap.rowCopy(0, 12), expected) << "percent " << c.percent << " mask " << c.mask;
    }
}

// Rows long enough for the vector path, levels all over each channel
// position, against the definition: min(v x percent / 100, 255) on the
// selected channels.
TEST_F(Rows, BrightnessAtManyLevelsAndPlaces) {
    // 117 pixels take 351 bytes, so the 352-byte stride ends in a single padding byte.
    const int width = 16 * 7 + 5;  // whole runs of 16 pixels and a rest
    const uint32_t stride = stride24(width);
    // The percentages surround the places where arithmetic changes: 100, the limit of a byte at
    // 255 to 257, and 25500, from which even a level of 1 reaches 255.
    for (unsigned percent : {0u, 1u, 50u, 99u, 100u, 101u, 150u, 255u, 256u, 257u, 300u, 1000u, 25500u, 25501u, 65535u})
        for (int mask = 0; mask < 8; ++mask) {
            RowBitmap bitmap(stride, 1);
            bitmap.select();
            Bytes row(stride);
            // The step of 7 runs through all 256 levels, and the second term shifts the sequence
            // after each 256 bytes so that it does not repeat exactly.
            for (uint32_t i = 0; i < stride; ++i) row[i] = uint8_t(i * 7 + i / 256);
            bitmap.setRow(0, row);
            ZTBRIGHTNESS(width, 0, uint16_t(percent), int16_t(mask));
            Bytes expected = row;
            // Stops at the last pixel byte, so the padding byte is expected unchanged. The product
            // is at most 255 x 65535 and fits 32 bits.
            for (int i = 0; i < 3 * width; ++i)
                if ((mask >> (i % 3)) & 1) expected[i] = uint8_t(std::min(row[i] * percent / 100, 255u));
            ASSERT_EQ(bitmap.rowCopy(0, stride), expected) << "percent " << percent << " mask " << mask;
        }
}

// --- 16-bit repacking -------------------------------------------------

using Repack = int16_t (*)(int16_t, int16_t);

// Lays the words out low byte first, as they stand in the bitmap: 0x7C00 becomes 00 7C.
Bytes words(const std::vector<uint16_t>& w) {
    Bytes b;
    for (uint16_t v : w) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    return b;
}

// All three operations produce 5-5-5 words and differ in how they read the input. 0x0020 is the
// lowest green bit of a 5-6-5 word and is dropped by TGA565, but TGA655 and TGA664 keep it. TGA664
// widens a 4-bit blue by one place, so 0x001F becomes 0x001E: blue 15 doubled, with bit 4 lost as
// the lowest green bit.
TEST_F(Rows, RepackedWords) {
    const std::vector<uint16_t> in = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0020, 0x0040};
    const struct {
        const char* name;
        Repack op;
        std::vector<uint16_t> out;
    } cases[] = {
        {"TGA565", TGA565, {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x0000, 0x0020}},
        {"TGA655", TGA655, {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x0020, 0x0040}},
        {"TGA664", TGA664, {0x7FFE, 0x7C00, 0x03E0, 0x001E, 0x0020, 0x0040}},
    };
    for (const auto& c : cases) {
        // The row converted is the second one, so the row number has to take part in finding it.
        RowBitmap bitmap(12, 2);
        bitmap.select();
        bitmap.setRow(1, words(in));
        c.op(6, 1);
        EXPECT_EQ(bitmap.rowCopy(1, 12), words(c.out)) << c.name;
        EXPECT_EQ(State.LineBytes, 12u) << c.name;
    }
}

// Odd widths carry a padding word, rewritten like a pixel; bytes past the
// stride are never touched.
TEST_F(Rows, RepackStrides) {
    // Width 1 is a pixel and a padding word, width 2 has no padding, and 9602 is the widest row
    // the TGA buffer takes.
    const struct {
        int width;
        uint32_t stride;
    } cases[] = {{1, 4}, {2, 4}, {3, 8}, {7, 16}, {9602, 19204}};
    for (const auto& c : cases) {
        ASSERT_EQ(stride16(c.width), c.stride);
        // Four bytes more than the stride act as a guard behind the row.
        RowBitmap bitmap(c.stride + 4, 1);
        bitmap.select();
        std::memset(bitmap.row(0), 0xFF, c.stride + 4);
        TGA565(int16_t(c.width), 0);
        const Bytes row = bitmap.rowCopy(0, c.stride + 4);
        // Runs to the stride and not to the width, so that the padding word is checked as well.
        for (uint32_t i = 0; i < c.stride; i += 2)
            ASSERT_EQ(row[i] | row[i + 1] << 8, 0x7FFF) << "width " << c.width << " word " << i / 2;
        EXPECT_EQ(Bytes(row.end() - 4, row.end()), Bytes(4, 0xFF)) << "width " << c.width;
        EXPECT_EQ(State.LineBytes, c.stride);
    }
}

// The operations cannot tell a converted row from a fresh one, so each row may be converted only
// once. Read as 6-5-5, 0x7C00 has red 31, which is halved to 15 and gives 0x3C00.
TEST_F(Rows, RepackingTwiceShiftsAgain) {
    RowBitmap bitmap(4, 1);
    bitmap.select();
    bitmap.setRow(0, words({0x7C00, 0x7C00}));  // full red in 5-5-5
    TGA655(2, 0);
    EXPECT_EQ(bitmap.rowCopy(0, 4), words({0x3C00, 0x3C00}));
}

// --- true grey ---------------------------------------------------------

TEST_F(Rows, TrueGrey) {
    // Each share is rounded down before the sum: blue / 10 + 6 x green / 10 + 3 x red / 10. White
    // gives 25 + 153 + 76 = 254 and not 255, and (9, 9, 9) gives 0 + 5 + 2 = 7.
    const struct {
        Bytes pixel;  // blue, green, red
        uint8_t grey;
    } cases[] = {
        {{0, 0, 0}, 0}, {{255, 255, 255}, 254}, {{0, 0, 255}, 76},  {{0, 255, 0}, 153},     {{255, 0, 0}, 25},
        {{9, 9, 9}, 7}, {{10, 20, 30}, 22},     {{19, 19, 19}, 17}, {{128, 128, 128}, 126},
    };
    // Nine pixels take 27 bytes; the 28th is the padding byte set to 0xAB below.
    RowBitmap bitmap(28, 1);
    bitmap.select();
    Bytes row;
    for (const auto& c : cases) row.insert(row.end(), c.pixel.begin(), c.pixel.end());
    row.push_back(0xAB);
    bitmap.setRow(0, row);
    TRUEGRAY(9, 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(bitmap.rowCopy(0, 28)[3 * i], cases[i].grey) << "pixel " << i;
    EXPECT_EQ(bitmap.row(0)[27], 0xAB);
    for (size_t i = 0; i < 27; i += 3)
        EXPECT_TRUE(bitmap.row(0)[i] == bitmap.row(0)[i + 1] && bitmap.row(0)[i] == bitmap.row(0)[i + 2]);
    EXPECT_EQ(State.TransparentIndex, 126);  // the last grey computed
    EXPECT_EQ(State.LineBytes, 28u);
}

// --- mosaic ------------------------------------------------------------

// Rows `row` and `row` + 1 of a bitmap `width` wide, every byte distinct.
struct MosaicRows {
    // The bitmap has a third row, so there is always one that a mosaic of two rows must leave
    // alone.
    explicit MosaicRows(int width) : width(width), stride(stride24(width)), bitmap(stride, 3) {
        bitmap.select();
        for (uint32_t i = 0; i < 3 * stride; ++i) bitmap.row(0)[i] = uint8_t(i * 7 + 1);
        // Taken after the fill. The copy includes the 40-byte head, so offsets into it start at
        // 40.
        before = bitmap.all();
    }
    int width;
    // Has to stay declared before the bitmap: members are initialised in this order and the bitmap
    // is built from the stride.
    uint32_t stride;
    RowBitmap bitmap;
    Bytes before;
};

// A cell is two pixels wide and two rows high, and each channel is averaged on its own and rounded
// down. The call works on rows 1 and 2, which leaves row 0 as a guard in front.
TEST_F(Rows, MosaicAveragesEachCell) {
    MosaicRows m(6);
    ASSERT_EQ(m.stride, 20u);
    uint8_t* top = m.bitmap.row(1);
    uint8_t* bottom = m.bitmap.row(2);
    top[0] = 10, top[3] = 11, bottom[0] = 12, bottom[3] = 14;  // blue of the first cell: 47 / 4
    // A fresh copy, because the one in the struct was made before the four blue bytes were set.
    const Bytes before = m.bitmap.all();
    // The last two arguments are odd values here and zeros in the second call below; the expected
    // averages do not depend on them.
    ZTCONCENTRATE(6, 1, 123, -5);
    EXPECT_EQ(top[0], 11);
    EXPECT_EQ(top[3], 11);
    EXPECT_EQ(bottom[0], 11);
    EXPECT_EQ(bottom[3], 11);
    for (int cell = 0; cell < 3; ++cell)
        for (int c = 0; c < 3; ++c) {
            // Two pixels of three bytes make a cell 6 bytes wide. In the copy, row 1 starts at 40
            // + 20 and row 2 at 40 + 40.
            const int i = 6 * cell + c;
            const int sum = before[40 + 20 + i] + before[40 + 20 + i + 3] + before[40 + 40 + i] +
                            before[40 + 40 + i + 3];
            for (uint8_t* p : {top + i, top + i + 3, bottom + i, bottom + i + 3})
                EXPECT_EQ(*p, sum >> 2) << "cell " << cell << " channel " << c;
        }
    // Padding and the rows around keep their bytes.
    const Bytes after = m.bitmap.all();
    // Bytes 18 and 19 are the padding of the upper row, 38 and 39 that of the lower.
    for (uint32_t i : {18u, 19u, 38u, 39u}) EXPECT_EQ(after[40 + 20 + i], before[40 + 20 + i]);
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 60, before.begin()));
    // Both rows are counted: 2 x 20.
    EXPECT_EQ(State.LineBytes, 40u);
    EXPECT_EQ(State.TransparentIndex, top[17]);  // red of the last cell
    // Each cell now holds four equal values, whose average is that value, so repeating the mosaic
    // is harmless.
    ZTCONCENTRATE(6, 1, 0, 0);
    EXPECT_EQ(m.bitmap.all(), after) << "a second mosaic changes nothing";
}

// Only complete column pairs form cells: the last column of an odd width
// keeps its pixels, and width 4 has no padding.
TEST_F(Rows, MosaicColumnPairs) {
    // Width 1 has no pair at all. Width 5 has two cells in 12 bytes, and its fifth pixel counts as
    // untouched just like the padding byte behind it.
    const struct {
        int width;
        int cells;
    } cases[] = {{1, 0}, {2, 1}, {4, 2}, {5, 2}, {3200, 1600}};
    for (const auto& c : cases) {
        MosaicRows m(c.width);
        ZTCONCENTRATE(int16_t(c.width), 0, 0, 0);
        const Bytes after = m.bitmap.all();
        const uint32_t cellBytes = 6u * c.cells;
        for (uint32_t r = 0; r < 2; ++r)
            for (uint32_t i = cellBytes; i < m.stride; ++i)
                ASSERT_EQ(after[40 + r * m.stride + i], m.before[40 + r * m.stride + i])
                    << "width " << c.width << " row " << r << " byte " << i;
        if (c.cells > 0) {
            // Asks only that something in the cells changed; the averages themselves are checked
            // in the test above.
            EXPECT_NE(Bytes(after.begin() + 40, after.begin() + 40 + cellBytes),
                      Bytes(m.before.begin() + 40, m.before.begin() + 40 + cellBytes))
                << "width " << c.width;
        }
        EXPECT_TRUE(std::equal(after.begin() + 40 + 2 * m.stride, after.end(), m.before.begin() + 40 + 2 * m.stride));
    }
}

// Guards against rounding loss: four times 9, shifted right by 2, is 9 again.
TEST_F(Rows, MosaicOfEqualPixelsKeepsThem) {
    RowBitmap bitmap(8, 2);
    bitmap.select();
    bitmap.setRow(0, {9, 8, 7, 9, 8, 7, 0, 0});
    bitmap.setRow(1, {9, 8, 7, 9, 8, 7, 0, 0});
    const Bytes before = bitmap.all();
    ZTCONCENTRATE(2, 0, 0, 0);
    EXPECT_EQ(bitmap.all(), before);
}

// --- the row exchange ----------------------------------------------------

// Every row operation, as one call on `width` pixels at `row`.
struct RowOp {
    const char* name;
    std::function<void(int16_t width, int16_t row)> run;
    // Chooses between the two stride functions.
    bool sixteenBit = false;
    // Rows changed by one call; the mosaic also rewrites the row after the one it is given.
    uint32_t rows = 1;
};

// The fixed arguments are chosen so that each operation really alters a patterned row. Contrast
// appears twice because it works differently above and below 100.
const std::vector<RowOp>& rowOps() {
    static const std::vector<RowOp> ops = {
        {"ZTBRIGHTNESS", [](int16_t w, int16_t r) { ZTBRIGHTNESS(w, r, 150, 7); }},
        {"ZTCONTRAST up", [](int16_t w, int16_t r) { ZTCONTRAST(w, r, 170, 5); }},
        {"ZTCONTRAST down", [](int16_t w, int16_t r) { ZTCONTRAST(w, r, 30, 0); }},
        {"TGA565", [](int16_t w, int16_t r) { TGA565(w, r); }, true},
        {"TGA655", [](int16_t w, int16_t r) { TGA655(w, r); }, true},
        {"TGA664", [](int16_t w, int16_t r) { TGA664(w, r); }, true},
        {"TRUEGRAY", [](int16_t w, int16_t r) { TRUEGRAY(w, r); }},
        {"ZTCONCENTRATE", [](int16_t w, int16_t r) { ZTCONCENTRATE(w, r, 0, 0); }, false, 2},
    };
    return ops;
}

// A row that straddles a 64 KB tile of a huge bitmap converts exactly as
// the same row at the start of a small one.
TEST_F(Rows, RowsAcrossA64KBoundaryConvertWhole) {
    const int16_t width = 1000;
    for (const RowOp& op : rowOps()) {
        const uint32_t stride = op.sixteenBit ? stride16(width) : stride24(width);
        const uint32_t bytes = stride * op.rows;
        // Row 21 of a 24-bit bitmap starts at 40 + 21 * 3000 = 63040 and ends
        // past 65536; row 32 of a 16-bit one at 64040.
        const int16_t row = op.sixteenBit ? 32 : 21;
        const uint32_t start = 40 + stride * uint32_t(row);
        // Together with the next check this proves that the row really straddles the boundary, so
        // a changed width or row number cannot quietly empty the test. Both layouts end at byte
        // 66040.
        ASSERT_LT(start, 0x10000u);
        ASSERT_GT(start + stride, 0x10000u);

        RowBitmap huge(stride, 60);
        // Two rows are enough for the mosaic, the only operation that needs a second one.
        RowBitmap small(stride, 2);
        fillPattern(huge.row(row), bytes, 3);
        fillPattern(small.row(0), bytes, 3);
        huge.select();
        op.run(width, row);
        small.select();
        op.run(width, 0);
        EXPECT_EQ(huge.rowCopy(row, bytes), small.rowCopy(0, bytes)) << op.name;
        // Without this comparison, an operation that did nothing would pass, since two untouched
        // rows are equal too.
        Bytes original(bytes);
        fillPattern(original.data(), bytes, 3);
        EXPECT_NE(small.rowCopy(0, bytes), original) << op.name;
    }
}

// A DIB pointer into its block (offset word not 0) reaches its rows through
// the huge-pointer addition.
TEST_F(Rows, DibPointerWithAnOffset) {
    RowBitmap block(3000, 40);
    // 0x8010 is 32784, so row 11 starts 32784 + 40 + 33000 = 65824 bytes into the block. The
    // pointer itself lies below 65536, and adding the row offset has to carry into the selector.
    const FarPtr dib = Win16HugeAdd(block.far(), 0x8010);
    PASSMEMDIBPTR(dib);
    // The operations also need the TGA buffer's address and do nothing when it is 0. It is set by
    // hand because this test does not go through select().
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
    uint8_t* row = block.bytes() + 0x8010 + 40 + 3000 * 11;  // crosses 64 KB
    std::fill(row, row + 3000, 200);
    ZTBRIGHTNESS(1000, 11, 50, 7);
    EXPECT_EQ(Bytes(row, row + 3000), Bytes(3000, 100));
}

// State after each operation: the copied length in LineBytes and the last
// computed value in TransparentIndex (TGA655 leaves it alone).
TEST_F(Rows, LineBytesAndTransparentIndexAfterACall) {
    // The last value computed depends on the operation. Brightness with mask 3 ends on green, 80 /
    // 2 = 40; with mask 0 nothing is computed and 0x33 stays. At 16 bits a width of 3 has a stride
    // of 8, so the padding word is made of the bytes 70 and 80, 0x5046: TGA565 turns it into
    // 0x2826 and TGA664 into 0x284C, and the low byte is what remains.
    const struct {
        const char* name;
        std::function<void()> run;
        uint32_t lineBytes;
        int transparent;
    } cases[] = {
        {"ZTBRIGHTNESS", [] { ZTBRIGHTNESS(3, 0, 50, 3); }, 12, 80 / 2},
        {"ZTBRIGHTNESS mask 0", [] { ZTBRIGHTNESS(3, 0, 50, 0); }, 12, 0x33},
        {"ZTCONTRAST", [] { ZTCONTRAST(3, 0, 50, 0); }, 12, 90 + (127 - 90) / 2},
        {"TGA565", [] { TGA565(3, 0); }, 8, 0x26},
        {"TGA655", [] { TGA655(3, 0); }, 8, 0x33},
        {"TGA664", [] { TGA664(3, 0); }, 8, 0x4C},
        {"TRUEGRAY", [] { TRUEGRAY(3, 0); }, 12, 70 / 10 + 6 * 80 / 10 + 3 * 90 / 10},
        {"ZTCONCENTRATE", [] { ZTCONCENTRATE(3, 0, 0, 0); }, 24, (3 + 6 + 3 + 6) / 4},
    };
    for (const auto& c : cases) {
        RowBitmap bitmap(12, 2);
        bitmap.select();
        // Last pixel (blue 70, green 80, red 90), padding and padding word 0x2121.
        bitmap.setRow(0, {1, 2, 3, 4, 5, 6, 70, 80, 90, 0x21, 0x21, 0x21});
        bitmap.setRow(1, {1, 2, 3, 4, 5, 6, 70, 80, 90, 0x21, 0x21, 0x21});
        // Start values that differ from the expected results, so that a field nobody wrote can be
        // told from one that was set.
        State.LineBytes = 1;
        State.TransparentIndex = 0x33;
        c.run();
        EXPECT_EQ(State.LineBytes, c.lineBytes) << c.name;
        EXPECT_EQ(State.TransparentIndex, c.transparent) << c.name;
    }
}

// A call that cannot be made whole changes nothing: not the bitmap, not a
// neighbouring block, not the TGA buffer or the engine state, and nothing is
// refused by the stand-in because nothing is tried.
TEST_F(Rows, BadCallsChangeNothing) {
    const uint32_t stride = stride24(100);  // 300
    // Five rows of 300 bytes. Row 7 is past the end for the 16-bit operations too, whose stride is
    // only 200.
    RowBitmap bitmap(stride, 5);
    RowBitmap neighbour(0x20000, 1);
    fillPattern(bitmap.bytes(), bitmap.size(), 1);
    const Bytes before = bitmap.all();
    const FarPtr tga = GETMEMADDRTGABUFF();
    // Every case has to fail for both strides. The short TGA address leaves 199 bytes, one fewer
    // than the smaller stride, and the DIB pointer near the end leaves 140, too few for the head
    // and a row. In the last case the block can hold one whole row at either depth, so for the
    // one-row operations it is the TGA buffer that is too small.
    const struct {
        const char* name;
        int width, row;
        FarPtr dib, tga;
    } cases[] = {
        {"width 0", 0, 0, bitmap.far(), tga},
        {"width -1", -1, 0, bitmap.far(), tga},
        {"width -32768", -32768, 0, bitmap.far(), tga},
        {"row past the block", 100, 7, bitmap.far(), tga},
        {"row far past the block", 100, 32767, bitmap.far(), tga},
        {"row in the head", 100, -1, bitmap.far(), tga},
        {"row -32768", 100, -32768, bitmap.far(), tga},
        {"no DIB pointer", 100, 0, 0, tga},
        {"DIB pointer near the block's end", 100, 0, Win16HugeAdd(bitmap.far(), bitmap.size() - 140), tga},
        {"no TGA buffer address", 100, 0, bitmap.far(), 0},
        {"TGA buffer address short of the row", 100, 0, bitmap.far(), Win16HugeAdd(tga, 19204 - 199)},
        {"stride past the TGA buffer", 32767, 0, neighbour.far(), tga},
    };
    for (const RowOp& op : rowOps()) {
        for (const auto& c : cases) {
            // Buffer and state are marked again for each case, so a stray write is reported for
            // the call that made it.
            std::memset(State.TgaBuffer, 0x77, sizeof State.TgaBuffer);
            State.LineBytes = 12345;
            State.TransparentIndex = 0x42;
            const Bytes neighbourBefore = neighbour.all();
            // Set directly instead of through select(), so that pointers no bitmap would give can
            // be passed.
            PASSMEMDIBPTR(c.dib);
            SETMEMADDRTGABUFF(c.tga);
            op.run(int16_t(c.width), int16_t(c.row));
            const std::string what = std::string(op.name) + ", " + c.name;
            EXPECT_TRUE(bitmap.all() == before) << what;
            EXPECT_TRUE(neighbour.all() == neighbourBefore) << what;
            EXPECT_TRUE(std::all_of(State.TgaBuffer, State.TgaBuffer + sizeof State.TgaBuffer, [](uint8_t b) {
                return b == 0x77;
            })) << what;
            EXPECT_EQ(State.LineBytes, 12345u) << what;
            EXPECT_EQ(State.TransparentIndex, 0x42) << what;
            EXPECT_EQ(Win16FaultCount(), 0u) << what;
        }
    }
}

// The widest rows that fit the TGA buffer are converted; one pixel more is
// refused. A mosaic on the last row of a block holding no row after it
// leaves that row alone.
TEST_F(Rows, WidestRowsAndTheLastMosaicRow) {
    // The limit is 19204 bytes for everything a call copies. 6401 pixels at 24 bits take exactly
    // that, and one more takes 19208. The mosaic needs both rows in the buffer at once: 3200
    // pixels make 2 x 9600 = 19200, while 3201 make 2 x 9604 = 19208.
    const struct {
        const char* name;
        std::function<void(int16_t)> run;
        int widest;
        uint32_t rows;
        bool sixteenBit;
    } cases[] = {
        {"ZTBRIGHTNESS", [](int16_t w) { ZTBRIGHTNESS(w, 0, 0, 7); }, 6401, 1, false},
        {"TGA565", [](int16_t w) { TGA565(w, 0); }, 9602, 1, true},
        {"ZTCONCENTRATE", [](int16_t w) { ZTCONCENTRATE(w, 0, 0, 0); }, 3200, 2, false},
    };
    for (const auto& c : cases) {
        for (int width : {c.widest, c.widest + 1}) {
            const uint32_t stride = c.sixteenBit ? stride16(width) : stride24(width);
            // Has two rows at either width, so a refused mosaic is refused for its size and not
            // for a missing second row.
            RowBitmap bitmap(stride, 2);
            bitmap.select();
            fillPattern(bitmap.row(0), 2 * stride, 5);
            const Bytes before = bitmap.all();
            c.run(int16_t(width));
            const bool changed = bitmap.all() != before;
            EXPECT_EQ(changed, width == c.widest) << c.name << " width " << width;
            // Checks the table itself: the widest value must be the last whose bytes fit.
            EXPECT_EQ(stride * c.rows <= 19204, width == c.widest);
        }
    }
    // Row 2 is the last of three, so the mosaic's lower row would lie behind the block; the call
    // must not average the upper row alone.
    RowBitmap odd(stride24(10), 3);
    odd.select();
    fillPattern(odd.bytes(), odd.size(), 9);
    const Bytes before = odd.all();
    ZTCONCENTRATE(10, 2, 0, 0);
    EXPECT_EQ(odd.all(), before);
}

}  // namespace
