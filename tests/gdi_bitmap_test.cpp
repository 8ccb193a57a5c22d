// Device-dependent bitmaps: row layout, raw bits in and out, hostile sizes,
// selection into memory contexts and deletion.
#include <gtest/gtest.h>
#include <win16/gdi.h>

#include <numeric>
#include <vector>

#include "gdi_world.h"

namespace {

using gditest::World;

// Creates bitmaps in several pixel formats and checks their storage, size limits and life cycle.
// Bytes go in through CreateBitmap or SetBitmapBits and come back through GetBitmapBits, whose
// return value also serves to measure a bitmap's size and so its format. The selection test
// follows handles through memory contexts, where SelectObject returns the object it replaces and a
// bitmap can't be deleted until it is released.
struct LayoutCase {
    int bpp;
    int16_t width, height;
    int32_t bytes;  // rows padded to an even number of bytes
};

class BitmapLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BitmapLayout, RowsArePaddedToWords) {
    const LayoutCase c = GetParam();
    std::vector<uint8_t> in(c.bytes);
    // Padding bytes get values too, so the comparison also shows that they come back unchanged.
    std::iota(in.begin(), in.end(), 1);
    const HBITMAP bm = CreateBitmap(c.width, c.height, 1, static_cast<uint8_t>(c.bpp), in.data());
    ASSERT_NE(0, bm);
    // The 16 spare bytes make the count larger than the bitmap, so the returned size must come
    // from the bitmap and not from the request.
    std::vector<uint8_t> out(c.bytes + 16, 0xEE);
    EXPECT_EQ(c.bytes, GetBitmapBits(bm, static_cast<int32_t>(out.size()), out.data()));
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    EXPECT_EQ(0xEE, out[c.bytes]);  // nothing past the bitmap's size
    DeleteObject(bm);
}

// A row takes ((width * bpp + 15) / 16) * 2 bytes: 3 pixels of 24 bits are 72 bits, padded to 10
// bytes, so two rows make 20.
INSTANTIATE_TEST_SUITE_P(Formats, BitmapLayout,
                         ::testing::Values(LayoutCase{1, 3, 2, 4}, LayoutCase{1, 17, 1, 4}, LayoutCase{4, 3, 2, 4},
                                           LayoutCase{4, 5, 1, 4}, LayoutCase{8, 3, 3, 12}, LayoutCase{8, 4, 1, 4},
                                           LayoutCase{16, 3, 2, 12}, LayoutCase{24, 3, 2, 20},
                                           LayoutCase{24, 2, 1, 6}));

TEST(BitmapBits, CopyAtMostTheBitmapAndAtMostTheCount) {
    const HBITMAP bm = CreateBitmap(4, 2, 1, 8, nullptr);  // 8 bytes, zero
    const uint8_t in[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(8, SetBitmapBits(bm, sizeof in, in));
    // Each call starts again at the bitmap's first byte, so 9, 10, 11 replace 1, 2, 3 and do not
    // follow the earlier eight.
    EXPECT_EQ(3, SetBitmapBits(bm, 3, in + 8));  // only the first three change
    uint8_t out[8] = {};
    EXPECT_EQ(8, GetBitmapBits(bm, 100, out));
    const uint8_t expected[8] = {9, 10, 11, 4, 5, 6, 7, 8};
    EXPECT_TRUE(std::equal(out, out + 8, expected));
    uint8_t two[2] = {};
    EXPECT_EQ(2, GetBitmapBits(bm, 2, two));
    EXPECT_EQ(9, two[0]);
    // A negative count reads nothing, whereas the all-ones count given to SetBitmapBits further
    // down is taken as a very large one.
    EXPECT_EQ(0, GetBitmapBits(bm, -5, out));
    EXPECT_EQ(0, GetBitmapBits(bm, 8, nullptr));
    EXPECT_EQ(0, SetBitmapBits(bm, 8, nullptr));
    EXPECT_EQ(0, SetBitmapBits(bm, 0, in));
    // A count near 4 GB copies the bitmap's eight bytes and not one more.
    EXPECT_EQ(8, SetBitmapBits(bm, 0xFFFFFFFFu, in));
    DeleteObject(bm);
}

TEST(BitmapSizes, ZeroGivesOneMonochromePixelAndHostileSizesAreRefused) {
    const HBITMAP zero = CreateBitmap(0, 5, 1, 8, nullptr);
    ASSERT_NE(0, zero);
    uint8_t out[4] = {};
    EXPECT_EQ(2, GetBitmapBits(zero, 4, out));  // one word-padded 1-bit row
    DeleteObject(zero);

    EXPECT_EQ(0, CreateBitmap(-1, 5, 1, 8, nullptr));
    EXPECT_EQ(0, CreateBitmap(5, -32768, 1, 8, nullptr));
    EXPECT_EQ(0, CreateBitmap(32767, 32767, 1, 24, nullptr));  // 3 GB
    // More than one plane is refused, as are depths of 2 and 32 bits.
    EXPECT_EQ(0, CreateBitmap(4, 4, 2, 8, nullptr));
    EXPECT_EQ(0, CreateBitmap(4, 4, 1, 2, nullptr));
    EXPECT_EQ(0, CreateBitmap(4, 4, 1, 32, nullptr));

    World w(24, 8, 8);
    EXPECT_EQ(0, CreateCompatibleBitmap(w.dc, 32767, 32767));
    EXPECT_EQ(0, CreateCompatibleBitmap(w.dc, -3, 2));
    EXPECT_EQ(0, CreateCompatibleBitmap(0, 3, 2));
}

TEST(CompatibleBitmaps, TakeTheDisplaysFormatFromWindowAndMemoryContexts) {
    for (int bpp : {4, 8, 16, 24}) {
        World w(bpp, 8, 8);
        // No bitmap is selected into this context, so it still holds its monochrome one, yet the
        // new bitmap must take the display's depth.
        const HDC mem = CreateCompatibleDC(w.dc);
        for (HDC dc : {w.dc, mem}) {
            const HBITMAP bm = CreateCompatibleBitmap(dc, 5, 2);
            ASSERT_NE(0, bm);
            std::vector<uint8_t> out(64);
            // At 4 bits a row of 5 pixels is 20 bits, or 4 bytes; a monochrome row would take 2,
            // so the size tells the formats apart.
            const int32_t row = ((5 * bpp + 15) / 16) * 2;
            EXPECT_EQ(2 * row, GetBitmapBits(bm, 64, out.data())) << bpp;
            DeleteObject(bm);
        }
        DeleteDC(mem);
    }
}

TEST(Selection, MemoryContextsHoldOneBitmapOfTheirFormat) {
    World w(8, 8, 8);
    const HDC mem = CreateCompatibleDC(w.dc);
    const HDC mem2 = CreateCompatibleDC(w.dc);
    const HBITMAP a = CreateCompatibleBitmap(w.dc, 4, 1);
    const HBITMAP b = CreateCompatibleBitmap(w.dc, 4, 1);
    const HBITMAP wrong = CreateBitmap(4, 1, 1, 24, nullptr);
    const HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);

    const HGDIOBJ initial = SelectObject(mem, a);
    ASSERT_NE(0, initial);  // the 1 x 1 bitmap every memory context starts with
    EXPECT_EQ(a, SelectObject(mem, a));
    EXPECT_EQ(0, SelectObject(mem2, a)) << "a bitmap is in one context at a time";
    EXPECT_EQ(0, SelectObject(mem2, wrong)) << "format of another display";
    // Getting the same handle back as from the first context shows that both start with one shared
    // bitmap. A monochrome bitmap is accepted although the display has 8 bits.
    EXPECT_EQ(initial, SelectObject(mem2, mono));
    EXPECT_EQ(0, SelectObject(w.dc, b)) << "window contexts hold no bitmap";
    EXPECT_EQ(0, SelectObject(mem, GetStockObject(DEFAULT_PALETTE)));
    EXPECT_EQ(0, SelectObject(mem, 0));

    EXPECT_EQ(0, DeleteObject(a)) << "still selected";
    // Selecting b releases a, which is why the deletion refused just before now succeeds.
    EXPECT_EQ(a, SelectObject(mem, b));
    EXPECT_EQ(1, DeleteObject(a));
    EXPECT_EQ(0, DeleteObject(b));
    EXPECT_EQ(1, DeleteDC(mem));  // releases b
    EXPECT_EQ(1, DeleteObject(b));
    EXPECT_EQ(0, DeleteDC(w.dc)) << "window contexts go back with ReleaseDC";

    const HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    const HGDIOBJ black = GetStockObject(BLACK_BRUSH);
    EXPECT_EQ(white, SelectObject(mem2, black)) << "a new context holds the white brush";
    EXPECT_EQ(black, SelectObject(mem2, white));
    EXPECT_EQ(white, SelectObject(w.dc, black)) << "window contexts hold brushes too";

    // Putting the first bitmap back releases mono, which has to happen before mono can be deleted.
    SelectObject(mem2, initial);
    DeleteDC(mem2);
    DeleteObject(wrong);
    DeleteObject(mono);
}

}  // namespace
