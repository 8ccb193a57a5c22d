// BitBlt: one-row lines from a memory bitmap onto windows of every mode,
// clipping to the client area and the display, copies back into memory,
// overlapping copies, and calls that must fail.
#include <gtest/gtest.h>
#include <win16/gdi.h>

#include <vector>

#include "gdi_world.h"

namespace {

using gditest::kBlack;
using gditest::kVga;
using gditest::MemoryBitmap;
using gditest::Rgb;
using gditest::World;

// A line of 6 pixels in each mode's device format, and what it shows.
struct LineCase {
    int bpp;
    std::vector<uint8_t> bits;
    std::vector<Rgb> shown;
};

class LineBlit : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineBlit, SetBitmapBitsThenBitBltShowsTheLine) {
    const LineCase c = GetParam();
    World w(c.bpp, 16, 4, 2, 1, 10, 2);
    MemoryBitmap line(w.dc, 6, 1);
    ASSERT_EQ(static_cast<int32_t>(c.bits.size()),
              SetBitmapBits(line.bitmap, static_cast<uint32_t>(c.bits.size()), c.bits.data()));
    // Lands at client (3, 1); an odd column tests 4-bit nibble placement.
    ASSERT_EQ(1, BitBlt(w.dc, 3, 1, 6, 1, line.dc, 0, 0, SRCCOPY));
    const std::vector<Rgb> shot = w.snapshot();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inLine = y == 1 && x >= 3 && x < 9;
            EXPECT_EQ(inLine ? c.shown[x - 3] : kBlack, shot[y * 10 + x]) << x << "," << y;
        }
    EXPECT_EQ(1u, Win16DrawCount(w.display));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LineBlit,
    ::testing::Values(
        LineCase{4, {0x19, 0xC7, 0x8F}, {kVga[1], kVga[9], kVga[12], kVga[7], kVga[8], kVga[15]}},
        LineCase{8,
                 {1, 9, 246, 247, 255, 7},
                 {{128, 0, 0}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164}, {255, 255, 255}, {192, 192, 192}}},
        // 5-6-5 words, little-endian: red, green, blue, white, 0x0841 (one step of each), black
        LineCase{16,
                 {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF, 0x41, 0x08, 0x00, 0x00},
                 {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {8, 8, 8}, {0, 0, 0}}},
        // blue, green, red bytes
        LineCase{24,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
                 {{3, 2, 1}, {6, 5, 4}, {9, 8, 7}, {12, 11, 10}, {15, 14, 13}, {18, 17, 16}}}));

TEST(BitBltClipping, StaysInsideTheClientAreaAndTheDisplay) {
    // Two windows side by side on one display; the left one's blits must
    // never reach the right one or the rows around them.
    const uint16_t display = Win16CreateDisplay(8, 20, 6);
    const HWND left = Win16CreateWindow(display, 2, 1, 6, 3);
    const HWND right = Win16CreateWindow(display, 8, 1, 6, 3);
    Win16FillWindow(right, 255, 255, 0);
    const HDC dc = GetDC(left);
    MemoryBitmap src(dc, 10, 5);
    std::vector<uint8_t> white(10 * 5, 255);
    SetBitmapBits(src.bitmap, static_cast<uint32_t>(white.size()), white.data());

    struct Blit {
        int16_t x, y, w, h, xs, ys;
    };
    for (Blit b : {Blit{-4, -2, 10, 5, 0, 0}, Blit{3, 1, 32767, 32767, 0, 0}, Blit{-32768, -32768, 32767, 32767, 0, 0},
                   Blit{0, 0, 6, 3, -32768, -32768}, Blit{4, 2, 10, 10, 5, 2}, Blit{32767, 32767, 32767, 32767, 0, 0}})
        EXPECT_EQ(1, BitBlt(dc, b.x, b.y, b.w, b.h, src.dc, b.xs, b.ys, SRCCOPY));

    const std::vector<Rgb> all = gditest::wholeDisplay(display, 20, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 20; ++x) {
            Rgb expected = kBlack;
            if (y >= 1 && y < 4 && x >= 2 && x < 8) expected = {255, 255, 255};
            if (y >= 1 && y < 4 && x >= 8 && x < 14) expected = {255, 255, 0};
            EXPECT_EQ(expected, all[y * 20 + x]) << x << "," << y;
        }
    ReleaseDC(left, dc);
    Win16DestroyDisplay(display);
}

TEST(BitBltClipping, SourceOutsideItsBitmapIsNotCopied) {
    World w(24, 8, 1);
    MemoryBitmap src(w.dc, 3, 1);
    const uint8_t bgr[9] = {10, 10, 10, 20, 20, 20, 30, 30, 30};
    SetBitmapBits(src.bitmap, 9, bgr);
    Win16FillWindow(w.wnd, 1, 1, 1);
    // Source columns -2 .. 5: only 0 .. 2 exist, landing at 3 .. 5.
    ASSERT_EQ(1, BitBlt(w.dc, 1, 0, 8, 1, src.dc, -2, 0, SRCCOPY));
    const std::vector<Rgb> shot = w.snapshot();
    const Rgb one{1, 1, 1};
    const std::vector<Rgb> expected = {one, one, one, {10, 10, 10}, {20, 20, 20}, {30, 30, 30}, one, one};
    EXPECT_EQ(expected, shot);
}

TEST(BitBltCopies, FromAWindowIntoMemoryAndBack) {
    // The large-image resize fetches a strip of the window into a row bitmap.
    World w(16, 8, 3);
    Win16FillWindow(w.wnd, 0, 0, 255);
    MemoryBitmap row(w.dc, 4, 1);
    const HWND band = Win16CreateWindow(w.display, 2, 1, 3, 1);
    Win16FillWindow(band, 255, 0, 0);
    Win16DestroyWindow(band);
    ASSERT_EQ(1, BitBlt(row.dc, 0, 0, 4, 1, w.dc, 1, 1, SRCCOPY));
    uint8_t bits[8] = {};
    ASSERT_EQ(8, GetBitmapBits(row.bitmap, 8, bits));
    const uint8_t expected[8] = {0x1F, 0x00, 0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8};
    EXPECT_TRUE(std::equal(bits, bits + 8, expected));
    EXPECT_EQ(0u, Win16DrawCount(w.display)) << "drawing into memory reaches no window";
}

TEST(BitBltCopies, OverlappingCopiesWithinOneSurface) {
    // Shift a row of distinct pixels right and down within one window; the
    // result must be as if copied through a temporary.
    for (int bpp : {4, 8, 24}) {
        World w(bpp, 8, 3);
        MemoryBitmap pattern(w.dc, 8, 3);
        std::vector<uint8_t> bits(3 * ((8 * bpp + 15) / 16) * 2);
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(bpp == 8 ? 246 + i % 10 : 17 * i + 3);
        SetBitmapBits(pattern.bitmap, static_cast<uint32_t>(bits.size()), bits.data());
        BitBlt(w.dc, 0, 0, 8, 3, pattern.dc, 0, 0, SRCCOPY);
        const std::vector<Rgb> before = w.snapshot();
        ASSERT_EQ(1, BitBlt(w.dc, 1, 1, 7, 2, w.dc, 0, 0, SRCCOPY));
        const std::vector<Rgb> after = w.snapshot();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) {
                const Rgb expected = (x >= 1 && y >= 1) ? before[(y - 1) * 8 + x - 1] : before[y * 8 + x];
                EXPECT_EQ(expected, after[y * 8 + x]) << bpp << " bpp at " << x << "," << y;
            }
        // and back up-left, reading what was just written
        ASSERT_EQ(1, BitBlt(w.dc, 0, 0, 7, 2, w.dc, 1, 1, SRCCOPY));
        const std::vector<Rgb> back = w.snapshot();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(before[y * 8 + x], back[y * 8 + x]) << bpp << " bpp";
    }
}

TEST(BitBltCopies, FourBitLinesLandAtAnyColumn) {
    World w(4, 9, 1);
    MemoryBitmap src(w.dc, 5, 1);
    const uint8_t nibbles[3] = {0x9A, 0xBC, 0xD0};  // 9, 10, 11, 12, 13
    SetBitmapBits(src.bitmap, 3, nibbles);
    for (int16_t dx = 0; dx < 4; ++dx)
        for (int16_t sx = 0; sx < 2; ++sx) {
            Win16FillWindow(w.wnd, 0, 0, 0);
            ASSERT_EQ(1, BitBlt(w.dc, dx, 0, 5 - sx, 1, src.dc, sx, 0, SRCCOPY));
            const std::vector<Rgb> shot = w.snapshot();
            for (int x = 0; x < 9; ++x) {
                const int k = x - dx + sx;
                const Rgb expected = (x >= dx && k < 5) ? kVga[9 + k] : kBlack;
                EXPECT_EQ(expected, shot[x]) << "dx " << dx << " sx " << sx << " x " << x;
            }
        }
}

TEST(BitBltFailures, RefuseOtherOperationsFormatsAndSizes) {
    World w(8, 8, 2), other(24, 8, 2);
    MemoryBitmap src(w.dc, 4, 1);
    MemoryBitmap trueColour(other.dc, 4, 1);
    const HDC fresh = CreateCompatibleDC(w.dc);                         // still holds its monochrome bitmap
    EXPECT_EQ(0, BitBlt(w.dc, 0, 0, 4, 1, src.dc, 0, 0, 0x00EE0086u));  // SRCPAINT
    EXPECT_EQ(0, BitBlt(w.dc, 0, 0, 4, 1, trueColour.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(0, BitBlt(w.dc, 0, 0, 4, 1, fresh, 0, 0, SRCCOPY));
    EXPECT_EQ(0, BitBlt(w.dc, 0, 0, -4, 1, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(0, BitBlt(w.dc, 0, 0, 4, -1, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(0, BitBlt(w.dc, 0, 0, 4, 1, 0, 0, 0, SRCCOPY));
    EXPECT_EQ(0, BitBlt(0, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(1, BitBlt(w.dc, 0, 0, 0, 0, src.dc, 0, 0, SRCCOPY)) << "an empty copy succeeds";
    // Same format on two displays copies the device pixels.
    World twin(8, 8, 2);
    EXPECT_EQ(1, BitBlt(twin.dc, 0, 0, 8, 2, w.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(1u, Win16DrawCount(w.display)) << "only the empty copy counts";
    EXPECT_EQ(1u, Win16DrawCount(twin.display));
    DeleteDC(fresh);
}

}  // namespace
