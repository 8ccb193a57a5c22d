// What the desktop screen reads of a display: the rows drawn on since it
// last looked, their pixels, the colours of pixel values; and what the
// screen's host calls say where there is no desktop.
#include <gtest/gtest.h>
#include <win16/win16.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gdi_world.h"

namespace {

using gditest::MemoryBitmap;
using gditest::World;

BITMAPINFO header24(int32_t width, int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Follows a display's changes the way the screen module does.
struct Follower {
    uint16_t display;
    WIN16_DISPLAY_LAYOUT layout{};
    std::vector<uint8_t> copy, changed;

    explicit Follower(uint16_t d) : display(d) {
        EXPECT_EQ(1, Win16DisplayLayout(d, &layout));
        copy.assign(static_cast<size_t>(layout.stride) * layout.height, 0xEE);
        changed.assign(static_cast<size_t>(layout.height), 0);
        EXPECT_EQ(1, Win16TrackDisplay(d, 1));
    }
    ~Follower() { Win16TrackDisplay(display, 0); }

    // Takes every changed row; the set of their numbers.
    std::set<int> take() {
        std::fill(changed.begin(), changed.end(), 0);
        EXPECT_EQ(layout.height, Win16TakeDisplayRows(display, 0, layout.height, copy.data(),
                                                      static_cast<uint32_t>(copy.size()), changed.data()));
        std::set<int> rows;
        for (int y = 0; y < layout.height; ++y)
            if (changed[static_cast<size_t>(y)]) rows.insert(y);
        return rows;
    }
    const uint8_t* pixel24(int x, int y) const { return copy.data() + static_cast<size_t>(y) * layout.stride + 3 * x; }
};

TEST(ScreenChanges, FollowingStartsWithEveryRowAndTakesEachOnce) {
    World world(24, 5, 4);
    Win16FillWindow(world.wnd, 10, 20, 30);
    Follower follow(world.display);
    EXPECT_EQ((std::set<int>{0, 1, 2, 3}), follow.take());
    const uint8_t* p = follow.pixel24(4, 3);
    EXPECT_EQ(30, p[0]);  // blue, green, red as the display keeps them
    EXPECT_EQ(20, p[1]);
    EXPECT_EQ(10, p[2]);
    EXPECT_EQ(std::set<int>{}, follow.take());
}

// A 10 x 12 display with a window at (2, 3) of 4 x 5: window row r is
// display row r + 3, and only display rows 3..7 can be drawn on.
TEST(ScreenChanges, DrawingMarksTheRowsItReachesOnTheDisplay) {
    World world(24, 10, 12, 2, 3, 4, 5);
    MemoryBitmap memory(world.dc, 4, 3);
    const std::vector<uint8_t> bits(4 * 3 * 4, 0x7F);
    struct Case {
        const char* what;
        std::function<void()> draw;
        std::set<int> rows;
    } cases[] = {
        {"one DIB line at window row 0",
         [&] {
             const BITMAPINFO info = header24(4, 1);
             SetDIBitsToDevice(world.dc, 0, 0, 4, 1, 0, 0, 0, 1, bits.data(), &info, DIB_RGB_COLORS);
         },
         {3}},
        {"three DIB lines from window row 1",
         [&] {
             const BITMAPINFO info = header24(4, 3);
             SetDIBitsToDevice(world.dc, 0, 1, 4, 3, 0, 0, 0, 3, bits.data(), &info, DIB_RGB_COLORS);
         },
         {4, 5, 6}},
        {"DIB lines cut by the window's bottom",
         [&] {
             const BITMAPINFO info = header24(4, 3);
             SetDIBitsToDevice(world.dc, 0, 4, 4, 3, 0, 0, 0, 3, bits.data(), &info, DIB_RGB_COLORS);
         },
         {7}},
        {"DIB lines above the window",
         [&] {
             const BITMAPINFO info = header24(4, 3);
             SetDIBitsToDevice(world.dc, 0, -10, 4, 3, 0, 0, 0, 3, bits.data(), &info, DIB_RGB_COLORS);
         },
         {}},
        {"a block copy of two rows", [&] { BitBlt(world.dc, 1, 2, 3, 2, memory.dc, 0, 0, SRCCOPY); }, {5, 6}},
        {"a fill of the window", [&] { Win16FillWindow(world.wnd, 1, 2, 3); }, {3, 4, 5, 6, 7}},
        {"drawing into a memory bitmap",
         [&] {
             const BITMAPINFO info = header24(4, 3);
             SetDIBitsToDevice(memory.dc, 0, 0, 4, 3, 0, 0, 0, 3, bits.data(), &info, DIB_RGB_COLORS);
         },
         {}},
    };
    Follower follow(world.display);
    follow.take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.draw();
        EXPECT_EQ(c.rows, follow.take());
    }
    // The copy holds what was drawn, at the display's place of it.
    const uint8_t* filled = follow.pixel24(2, 3);
    EXPECT_EQ(3, filled[0]);
    EXPECT_EQ(1, filled[2]);
}

TEST(ScreenChanges, TakesAtMostSoManyRowsAndSaysWhereToGoOn) {
    World world(8, 3, 5);
    Follower follow(world.display);
    struct Step {
        int32_t from, maxRows, next;
        std::set<int> rows;
    } steps[] = {
        {0, 2, 2, {0, 1}}, {2, 2, 4, {2, 3}}, {4, 2, 5, {4}}, {0, 2, 5, {}},  // nothing left: every row looked at
        {-7, 1, 5, {}},  // a start before the first row is the first row
        {99, 1, 5, {}},  // and one past the last is the end
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.from);
        std::fill(follow.changed.begin(), follow.changed.end(), 0);
        EXPECT_EQ(s.next, Win16TakeDisplayRows(world.display, s.from, s.maxRows, follow.copy.data(),
                                               static_cast<uint32_t>(follow.copy.size()), follow.changed.data()));
        std::set<int> rows;
        for (int y = 0; y < 5; ++y)
            if (follow.changed[static_cast<size_t>(y)]) rows.insert(y);
        EXPECT_EQ(s.rows, rows);
    }
}

// The host keeps its copy; a row drawn again as the copy holds it is no
// change to it, one that differs in a single byte is.
TEST(ScreenChanges, RowsDrawnAgainAsTheCopyHoldsThemAreNotChanges) {
    World world(24, 4, 3);
    Win16FillWindow(world.wnd, 10, 20, 30);
    Follower follow(world.display);
    EXPECT_EQ((std::set<int>{0, 1, 2}), follow.take());
    Win16FillWindow(world.wnd, 10, 20, 30);
    EXPECT_EQ(std::set<int>{}, follow.take());
    const BITMAPINFO info = header24(1, 1);
    const uint8_t same[4] = {30, 20, 10, 0}, other[4] = {30, 20, 11, 0};
    SetDIBitsToDevice(world.dc, 3, 1, 1, 1, 0, 0, 0, 1, same, &info, DIB_RGB_COLORS);
    SetDIBitsToDevice(world.dc, 3, 2, 1, 1, 0, 0, 0, 1, other, &info, DIB_RGB_COLORS);
    EXPECT_EQ(std::set<int>{2}, follow.take());
    EXPECT_EQ(11, follow.pixel24(3, 2)[2]);
    // The row taken without a copy is not taken again.
    EXPECT_EQ(std::set<int>{}, follow.take());
}

// A take while another thread draws gives way to the drawing calls but
// always gets on, and once the drawing stops the copy holds every row as
// it was drawn last.
TEST(ScreenChanges, TakesWhileAnotherThreadDrawsAndMissesNoRow) {
    constexpr int16_t kWidth = 64, kHeight = 48;
    constexpr int kFrames = 300;
    World world(24, kWidth, kHeight);
    Follower follow(world.display);
    auto shade = [](int frame, int row) { return static_cast<uint8_t>(frame * 7 + row); };
    std::atomic<bool> drawing{true};
    std::thread drawer([&] {
        const BITMAPINFO info = header24(kWidth, 1);
        std::vector<uint8_t> line(kWidth * 3);
        for (int frame = 0; frame < kFrames; ++frame)
            for (int row = 0; row < kHeight; ++row) {
                std::fill(line.begin(), line.end(), shade(frame, row));
                SetDIBitsToDevice(world.dc, 0, row, kWidth, 1, 0, 0, 0, 1, line.data(), &info, DIB_RGB_COLORS);
            }
        drawing.store(false);
    });
    int looks = 0;
    for (bool last = false; !last; ++looks) {
        last = !drawing.load();
        for (int32_t y = 0; y < kHeight;) {
            const int32_t next = Win16TakeDisplayRows(world.display, y, kHeight, follow.copy.data(),
                                                      static_cast<uint32_t>(follow.copy.size()), follow.changed.data());
            ASSERT_GT(next, y);
            y = next;
        }
    }
    drawer.join();
    EXPECT_GE(looks, 1);
    for (int row = 0; row < kHeight; ++row) {
        SCOPED_TRACE(row);
        const uint8_t* p = follow.pixel24(0, row);
        EXPECT_EQ(std::vector<uint8_t>(kWidth * 3, shade(kFrames - 1, row)), std::vector<uint8_t>(p, p + kWidth * 3));
    }
}

TEST(ScreenChanges, RefusesBuffersTooSmallAndDisplaysNotFollowed) {
    World world(24, 6, 4);
    World other(24, 6, 4);
    Follower follow(world.display);
    const uint32_t whole = static_cast<uint32_t>(follow.copy.size());
    std::vector<uint8_t> copy(whole, 0xEE), changed(4, 0);
    struct Case {
        const char* what;
        uint16_t display;
        uint8_t* copy;
        uint32_t capacity;
        uint8_t* changed;
    } cases[] = {
        {"a copy one byte short", world.display, copy.data(), whole - 1, changed.data()},
        {"no copy", world.display, nullptr, whole, changed.data()},
        {"no row flags", world.display, copy.data(), whole, nullptr},
        {"a display nobody follows", other.display, copy.data(), whole, changed.data()},
        {"an unknown display", 0xFFFF, copy.data(), whole, changed.data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(-1, Win16TakeDisplayRows(c.display, 0, 4, c.copy, c.capacity, c.changed));
    }
    EXPECT_EQ(std::vector<uint8_t>(whole, 0xEE), copy);
    EXPECT_EQ(std::vector<uint8_t>(4, 0), changed);
    // A refusal takes nothing: the rows are still there to be taken.
    EXPECT_EQ((std::set<int>{0, 1, 2, 3}), follow.take());
    EXPECT_EQ(0, Win16TrackDisplay(0xFFFF, 1));
}

TEST(ScreenChanges, ColoursOfPixelValues) {
    RGBQUAD colours[256];
    {
        World vga(4, 2, 2);
        ASSERT_EQ(1, Win16DisplayColours(vga.display, colours));
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(gditest::kVga[i], (gditest::Rgb{colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue}));
        }
    }
    {
        World palette(8, 2, 2);
        WIN16_DISPLAY_LAYOUT before{}, after{};
        ASSERT_EQ(1, Win16DisplayLayout(palette.display, &before));
        struct {
            uint16_t version = 0x300, count = 1;
            PALETTEENTRY entry{1, 2, 3, 0};
        } logical;
        const HPALETTE pal = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical));
        const HPALETTE old = SelectPalette(palette.dc, pal, 0);
        RealizePalette(palette.dc);
        ASSERT_EQ(1, Win16DisplayLayout(palette.display, &after));
        EXPECT_NE(before.colourVersion, after.colourVersion);
        ASSERT_EQ(1, Win16DisplayColours(palette.display, colours));
        EXPECT_EQ(gditest::staticColour(255),
                  (gditest::Rgb{colours[255].rgbRed, colours[255].rgbGreen, colours[255].rgbBlue}));
        EXPECT_EQ((gditest::Rgb{1, 2, 3}),
                  (gditest::Rgb{colours[10].rgbRed, colours[10].rgbGreen, colours[10].rgbBlue}));
        SelectPalette(palette.dc, old, 0);
        DeleteObject(pal);
    }
    World trueColour(24, 2, 2);
    EXPECT_EQ(0, Win16DisplayColours(trueColour.display, colours));
}

TEST(ScreenWithoutDesktop, SaysWhyAndEveryCallIsHarmless) {
    const char* saved = std::getenv("DISPLAY");
    const std::string display = saved ? saved : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(0, Win16OpenScreen("test"));
    EXPECT_NE(std::string::npos, std::string(Win16ScreenProblem()).find("DISPLAY is not set")) << Win16ScreenProblem();
    World world(24, 4, 4);
    EXPECT_EQ(0, Win16ShowDisplay(world.display));
    Win16PaceScreen(1);  // nothing shown: drawing is not held back
    Win16FillWindow(world.wnd, 1, 1, 1);
    Win16PaceScreen(0);
    Win16FlushScreen();
    EXPECT_EQ(0, Win16ScreenClosed());
    EXPECT_EQ(-1, Win16WaitScreenKey(-1));
    Win16CloseScreen();
    if (saved) setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
