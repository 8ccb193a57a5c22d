// Displays and windows: colour modes, what a snapshot shows, device
// capabilities, the 8-bit system palette, several displays at once.
#include <gtest/gtest.h>
#include <win16/gdi.h>

#include <thread>
#include <utility>
#include <vector>

#include "gdi_world.h"

namespace {

using gditest::kBlack;
using gditest::kVga;
using gditest::Rgb;
using gditest::World;

// A colour to fill with and the colour the snapshot must report for it at that depth.
struct FillCase {
    int bpp;
    Rgb asked;
    Rgb shown;
};

class DisplayColours : public ::testing::TestWithParam<FillCase> {};

TEST_P(DisplayColours, FillShowsTheModesColour) {
    const FillCase c = GetParam();
    World w(c.bpp, 5, 3);
    // Rgb holds int components while the call takes bytes, hence the casts.
    ASSERT_EQ(1, Win16FillWindow(w.wnd, static_cast<uint8_t>(c.asked.r), static_cast<uint8_t>(c.asked.g),
                                 static_cast<uint8_t>(c.asked.b)));
    for (const Rgb& px : w.snapshot()) ASSERT_EQ(c.shown, px);
}

// Worked for 16 bits: red 200 keeps 25 and widens to 200 + 6 = 206, green 100 keeps 25 and becomes
// 100 + 1 = 101, blue 50 keeps 6 and becomes 48 + 1 = 49. {7, 3, 7} lies below the first step of
// each component and turns black.
INSTANTIATE_TEST_SUITE_P(Modes, DisplayColours,
                         ::testing::Values(
                             // 24 bits keep every colour.
                             FillCase{24, {200, 100, 50}, {200, 100, 50}}, FillCase{24, {1, 2, 3}, {1, 2, 3}},
                             // 16 bits: 5-6-5, expanded by repeating the high bits.
                             FillCase{16, {200, 100, 50}, {206, 101, 49}},
                             FillCase{16, {255, 255, 255}, {255, 255, 255}}, FillCase{16, {7, 3, 7}, {0, 0, 0}},
                             // 8 bits: the nearest colour present, the static ones at first.
                             FillCase{8, {166, 202, 240}, {166, 202, 240}}, FillCase{8, {250, 5, 5}, {255, 0, 0}},
                             FillCase{8, {100, 100, 100}, {128, 128, 128}},
                             // 4 bits: the nearest VGA colour; 150 grey is nearer 128 than 192.
                             FillCase{4, {150, 150, 150}, {128, 128, 128}},
                             FillCase{4, {170, 170, 170}, {192, 192, 192}}, FillCase{4, {0, 0, 200}, {0, 0, 255}}));

TEST(Displays, StartBlackAndRefuseBadModesAndSizes) {
    for (int bpp : {4, 8, 16, 24}) {
        World w(bpp, 7, 2);
        EXPECT_EQ(bpp, Win16DisplayBits(w.display));
        for (const Rgb& px : w.snapshot()) EXPECT_EQ(kBlack, px);
    }
    // Creation reports failure by returning 0, which is no valid display: asking for the depth of
    // display 0 also gives 0.
    for (int bpp : {0, 1, 2, 15, 32, -8}) EXPECT_EQ(0, Win16CreateDisplay(static_cast<int16_t>(bpp), 8, 8));
    EXPECT_EQ(0, Win16CreateDisplay(8, 0, 8));
    EXPECT_EQ(0, Win16CreateDisplay(8, 8, -1));
    EXPECT_EQ(0, Win16CreateDisplay(24, 32767, 32767));  // gigabytes: refused, not attempted
    EXPECT_EQ(0, Win16DisplayBits(0));
}

// The largest display: 8192 x 8192 at 24 bits (192 MiB), drawn on at its
// far corner; one row more is refused, and so is a wider one.
TEST(Displays, LargestHoldsWhatTheLargestGlobalBlockDoes) {
    // The window covers just the last four pixels, so the snapshot stays at 12 bytes while the
    // draw still reaches the end of the surface.
    World w(24, 8192, 8192, 8190, 8190, 2, 2);
    ASSERT_NE(0, w.display);
    const BITMAPINFO info = gditest::dibHeader(2, 2, 24);
    // Bottom-up rows of 8 bytes (6 and padding), blue first.
    const uint8_t bits[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    EXPECT_EQ(2, SetDIBitsToDevice(w.dc, 0, 0, 2, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS));
    const std::vector<Rgb> shown = w.snapshot();
    // A snapshot runs from the top down, so it opens with the DIB's second row. Bytes 7, 8, 9 are
    // blue, green, red and read back as {9, 8, 7}.
    const std::vector<Rgb> expected = {{9, 8, 7}, {12, 11, 10}, {3, 2, 1}, {6, 5, 4}};
    EXPECT_EQ(expected, shown);
    // A surface holds at most what the largest global block does, 512 MiB:
    // 24-bit rows of 8192 pixels, 21845 of them.
    EXPECT_EQ(0, Win16CreateDisplay(24, 8192, 21846));
    // Rows of 98304 bytes times 32767 come to about 3.2 thousand million bytes, too many for a
    // signed 32-bit size. The refusal must therefore not depend on such a product.
    EXPECT_EQ(0, Win16CreateDisplay(24, 32767, 32767));
    for (const auto& [width, height] : {std::pair<int16_t, int16_t>{8320, 4096},  // the widest resize map
                                        {8320, 8193}}) {                          // a zoom beside 8192 x 8192
        // Each display is destroyed before the next is made, so at most one of them exists beside
        // the large one.
        const uint16_t other = Win16CreateDisplay(24, width, height);
        EXPECT_NE(0, other) << width << " x " << height;
        Win16DestroyDisplay(other);
    }
}

TEST(Displays, WindowPartlyOffTheDisplayShowsBlackThereAndPaintsOnlyItsPart) {
    // Display 8 x 4; the window reaches 3 pixels past its right edge and one
    // row above its top.
    const uint16_t display = Win16CreateDisplay(24, 8, 4);
    // The window covers display columns 5 to 10 and rows -1 to 1. Of these, columns 5 to 7 and
    // rows 0 and 1 exist, which are window columns 0 to 2 and rows 1 and 2.
    const HWND wnd = Win16CreateWindow(display, 5, -1, 6, 3);
    ASSERT_NE(0, wnd);
    ASSERT_EQ(1, Win16FillWindow(wnd, 10, 20, 30));
    // Three bytes for each of the 6 x 3 window pixels, with no row padding. The size covers the
    // hidden part too, because the snapshot includes it as black.
    std::vector<uint8_t> raw(3 * 6 * 3);
    ASSERT_EQ(1, Win16SnapshotWindow(wnd, raw.data(), static_cast<uint32_t>(raw.size())));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool onDisplay = y >= 1 && x < 3;
            const uint8_t* p = &raw[3 * (y * 6 + x)];
            const Rgb expected = onDisplay ? Rgb{10, 20, 30} : kBlack;
            EXPECT_EQ(expected, (Rgb{p[0], p[1], p[2]})) << x << "," << y;
        }
    // The second look, from the display's side, shows that the clipped fill did not run on into
    // other columns or rows.
    const std::vector<Rgb> all = gditest::wholeDisplay(display, 8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ((x >= 5 && y <= 1) ? (Rgb{10, 20, 30}) : kBlack, all[y * 8 + x]) << x << "," << y;
    Win16DestroyDisplay(display);
}

TEST(Displays, SnapshotNeedsRoomForTheWholeClientArea) {
    World w(8, 4, 3);
    std::vector<uint8_t> raw(3 * 4 * 3);
    // 4 x 3 pixels need 36 bytes. With 35 the call is refused as a whole; it does not deliver a
    // shortened picture.
    EXPECT_EQ(0, Win16SnapshotWindow(w.wnd, raw.data(), static_cast<uint32_t>(raw.size() - 1)));
    EXPECT_EQ(0, Win16SnapshotWindow(w.wnd, nullptr, 1000));
    EXPECT_EQ(1, Win16SnapshotWindow(w.wnd, raw.data(), static_cast<uint32_t>(raw.size())));
}

TEST(Displays, WindowSizeAndBadWindows) {
    World w(16, 20, 10, 3, 4, 9, 5);
    int16_t width = 0, height = 0;
    // The size reported is the window's own 9 x 5, not that of the 20 x 10 display around it.
    ASSERT_EQ(1, Win16WindowSize(w.wnd, &width, &height));
    EXPECT_EQ(9, width);
    EXPECT_EQ(5, height);
    EXPECT_EQ(0, Win16CreateWindow(w.display, 0, 0, -1, 5));
    EXPECT_EQ(0, Win16CreateWindow(0, 0, 0, 5, 5));
    EXPECT_EQ(0, Win16CreateWindow(w.wnd, 0, 0, 5, 5));  // a window is no display
}

// What GetDeviceCaps must report at one depth. paletteCap says whether RC_PALETTE is set among the
// raster capabilities.
struct CapsCase {
    int bpp;
    int16_t numColors, sizePalette, numReserved;
    bool paletteCap;
};

class DeviceCaps : public ::testing::TestWithParam<CapsCase> {};

TEST_P(DeviceCaps, DescribeTheDisplayForWindowAndMemoryContexts) {
    const CapsCase c = GetParam();
    World w(c.bpp, 640, 480, 10, 10, 100, 50);
    // No bitmap is selected into this context. It must still describe the display it was made for,
    // not the small monochrome bitmap it starts with.
    const HDC mem = CreateCompatibleDC(w.dc);
    for (HDC dc : {w.dc, mem}) {
        EXPECT_EQ(c.bpp, GetDeviceCaps(dc, BITSPIXEL));
        EXPECT_EQ(1, GetDeviceCaps(dc, PLANES));
        // The resolution is that of the display, 640 x 480, although the window measures 100 x 50.
        EXPECT_EQ(640, GetDeviceCaps(dc, HORZRES));
        EXPECT_EQ(480, GetDeviceCaps(dc, VERTRES));
        EXPECT_EQ(c.numColors, GetDeviceCaps(dc, NUMCOLORS));
        EXPECT_EQ(c.sizePalette, GetDeviceCaps(dc, SIZEPALETTE));
        EXPECT_EQ(c.numReserved, GetDeviceCaps(dc, NUMRESERVED));
        const int caps = GetDeviceCaps(dc, RASTERCAPS);
        EXPECT_EQ(c.paletteCap, (caps & RC_PALETTE) != 0);
        EXPECT_NE(0, caps & RC_BITBLT);
        EXPECT_NE(0, caps & RC_DIBTODEV);
        EXPECT_EQ(0, GetDeviceCaps(dc, 9999));
    }
    DeleteDC(mem);
}

// Of the four depths 8 bits alone has a palette: 256 slots, of which 20 are reserved, and the
// colour count is those 20. Depths above 8 bits report -1 for the number of colours.
INSTANTIATE_TEST_SUITE_P(Modes, DeviceCaps,
                         ::testing::Values(CapsCase{4, 16, 0, 0, false}, CapsCase{8, 20, 256, 20, true},
                                           CapsCase{16, -1, 0, 0, false}, CapsCase{24, -1, 0, 0, false}));

TEST(SystemPalette, HoldsTheStaticColoursAndBlackFreeSlots) {
    World w(8, 4, 4);
    PALETTEENTRY sys[256];
    ASSERT_EQ(1, Win16GetSystemPalette(w.display, sys));
    for (int i = 0; i < 256; ++i) {
        // The static colours take the two ends of the table, slots 0 to 9 and 246 to 255. The 236
        // slots between them are free and read as black until a palette is realised.
        const bool fixed = i < 10 || i > 245;
        const Rgb expected = fixed ? gditest::staticColour(i) : kBlack;
        EXPECT_EQ(expected, (Rgb{sys[i].peRed, sys[i].peGreen, sys[i].peBlue})) << "slot " << i;
    }
    EXPECT_EQ(0, Win16GetSystemPalette(w.display, nullptr));
    // The other depths have no system palette, so the query fails even with a valid buffer.
    for (int bpp : {4, 16, 24}) {
        World other(bpp, 2, 2);
        EXPECT_EQ(0, Win16GetSystemPalette(other.display, sys));
    }
}

TEST(Displays, DestroyingADisplayMakesItsWindowsAndContextsStale) {
    // Raw handles are used here because the test destroys the display halfway and then goes on
    // asking about what belonged to it.
    const uint16_t display = Win16CreateDisplay(8, 16, 16);
    const HWND wnd = Win16CreateWindow(display, 0, 0, 8, 8);
    const HDC dc = GetDC(wnd);
    const HDC mem = CreateCompatibleDC(dc);
    const HBITMAP bm = CreateCompatibleBitmap(dc, 4, 1);
    ASSERT_NE(0, SelectObject(mem, bm));
    Win16DestroyDisplay(display);

    EXPECT_EQ(0, Win16DisplayBits(display));
    // The stale handle is refused before any size is stored, so null pointers do for the two
    // results.
    EXPECT_EQ(0, Win16WindowSize(wnd, nullptr, nullptr));
    EXPECT_EQ(0, GetDeviceCaps(dc, BITSPIXEL));
    // The memory context goes stale as well: it was made from the window's context and depends on
    // the same display.
    EXPECT_EQ(0, GetDeviceCaps(mem, BITSPIXEL));
    EXPECT_EQ(0, ReleaseDC(wnd, dc));
    EXPECT_EQ(0, DeleteDC(mem));
    // The bitmap outlives the context it was selected into.
    EXPECT_EQ(1, DeleteObject(bm));
    Win16DestroyDisplay(display);  // a second time does nothing
}

TEST(Displays, SeveralDisplaysKeepTheirOwnPixelsAndPalettes) {
    // Two displays share the 8-bit depth so that mixing up their palettes would show; the third
    // has a different pixel size.
    World a(8, 4, 2), b(8, 4, 2), c(24, 4, 2);
    Win16FillWindow(a.wnd, 255, 0, 0);
    Win16FillWindow(b.wnd, 0, 0, 255);
    Win16FillWindow(c.wnd, 1, 2, 3);
    EXPECT_EQ((Rgb{255, 0, 0}), a.at(3, 1));
    EXPECT_EQ((Rgb{0, 0, 255}), b.at(3, 1));
    EXPECT_EQ((Rgb{1, 2, 3}), c.at(3, 1));

    // A palette realised on one display leaves the other's system palette alone.
    struct {
        // LOGPALETTE ends in an array of one entry. The member after it provides room for the
        // second, so the two entries lie side by side as CreatePalette reads them.
        LOGPALETTE head;
        PALETTEENTRY more[1];
    } lp{};
    lp.head.palVersion = 0x300;
    lp.head.palNumEntries = 2;
    lp.head.palPalEntry[0] = PALETTEENTRY{11, 22, 33, 0};
    lp.more[0] = PALETTEENTRY{44, 55, 66, 0};
    const HPALETTE pal = CreatePalette(&lp.head);
    SelectPalette(a.dc, pal, 0);
    // The result counts the entries that were mapped, here both.
    EXPECT_EQ(2, RealizePalette(a.dc));
    PALETTEENTRY sa[256], sb[256];
    Win16GetSystemPalette(a.display, sa);
    Win16GetSystemPalette(b.display, sb);
    // Slot 10 is the first free one after the low static colours, so the first new entry lands
    // there. On the other display the slot is still black.
    EXPECT_EQ(11, sa[10].peRed);
    EXPECT_EQ(0, sb[10].peRed);
    // The default palette is put back first, so that the new one is no longer in use by the
    // context when it is deleted.
    SelectPalette(a.dc, GetStockObject(DEFAULT_PALETTE), 0);
    DeleteObject(pal);
}

TEST(Displays, DrawingFromSeveralThreadsOnSeveralDisplays) {
    // Each thread owns a display and draws lines through a memory bitmap;
    // the tables they share must stay consistent.
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    // The vector gets its full size before any thread starts, and each thread writes its own
    // element, so no lock is needed.
    std::vector<int> good(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([t, &good] {
            const uint16_t display = Win16CreateDisplay(8, 32, 8);
            const HWND wnd = Win16CreateWindow(display, 0, 0, 32, 8);
            const HDC dc = GetDC(wnd);
            const HDC mem = CreateCompatibleDC(dc);
            const HBITMAP bm = CreateCompatibleBitmap(dc, 32, 1);
            const HGDIOBJ old = SelectObject(mem, bm);
            uint8_t line[32];
            int ok = 0;
            for (int i = 0; i < kLines; ++i) {
                // The values stay within 246 to 255, the upper static slots. Each thread shifts
                // the pattern by its number, so the threads draw different lines.
                for (int x = 0; x < 32; ++x) line[x] = static_cast<uint8_t>(246 + (x + t) % 10);
                // A round counts when all 32 bytes were stored and the copy succeeded. If storing
                // fails, && skips the copy, and the draw count falls behind as well.
                ok += SetBitmapBits(bm, 32, line) == 32 && BitBlt(dc, 0, i % 8, 32, 1, mem, 0, 0, SRCCOPY) == 1;
            }
            // The old bitmap goes back into the context before the context and the new bitmap are
            // deleted.
            SelectObject(mem, old);
            DeleteDC(mem);
            DeleteObject(bm);
            ReleaseDC(wnd, dc);
            // The sum is 200 good rounds plus 200 counted draws, so a lost draw or a failed call
            // shows in the same number. The count is read while the display still exists.
            good[t] = ok + static_cast<int>(Win16DrawCount(display));
            Win16DestroyWindow(wnd);
            Win16DestroyDisplay(display);
        });
    }
    // The results are read after all threads have ended; before that, reading them would race with
    // the writers.
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(2 * kLines, good[t]);
}

}  // namespace
