// The desktop viewer's placing of pictures (fit, zoom, scroll) and its keys.
#include "desktop/palette_fade.h"
#include "desktop/view_geometry.h"
#include "desktop/viewer_keys.h"
#include "session/render.h"

#include <gtest/gtest.h>

namespace {

using ostrel::PixelSize;

TEST(ViewerGeometry, FitKeepsProportionsAndRoundsDown) {
    struct Case {
        PixelSize picture, box, fitted;
    } cases[] = {
        {{2400, 1600}, {1280, 1024}, {1280, 853}},  // the width fills the box
        {{1000, 500}, {800, 600}, {800, 400}},
        {{160, 120}, {400, 200}, {266, 200}},  // the height fills it, enlarged
        {{1, 5000}, {800, 600}, {1, 600}},     // never narrower than a pixel
        {{5000, 1}, {800, 600}, {800, 1}},
        {{0, 0}, {800, 600}, {1, 1}},  // nothing to fit
    };
    for (const Case& c : cases)
        EXPECT_EQ(ostrel::fitInside(c.picture, c.box), c.fitted) << c.picture.width << " x " << c.picture.height;
}

TEST(ViewerGeometry, TheWindowOpensAtThePicturesSizeWithinTheDesktopAndNoSmallerThanAFifthOfIt) {
    struct Case {
        PixelSize picture, desktop, window;
    } cases[] = {
        {{640, 480}, {1280, 1024}, {640, 480}},    // its own size
        {{2400, 1600}, {1280, 1024}, {1280, 853}},  // fitted to the desktop
        {{21, 14}, {1280, 1024}, {256, 204}},      // a tiny picture: room for the next ones
        {{21, 14}, {800, 600}, {160, 120}},
        {{6000, 4}, {1280, 1024}, {1280, 204}},    // fitted, then a fifth high
        {{3, 3}, {4, 4}, {3, 3}},                   // a desktop too small for a fifth
        {{0, 0}, {0, 0}, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ostrel::openingSize(c.picture, c.desktop), c.window) << c.picture.width << " x " << c.picture.height;
}

TEST(ViewerGeometry, ZoomIsHeldToWhatTheLibraryCanMake) {
    EXPECT_EQ(ostrel::scaled({160, 120}, 1.5), (PixelSize{240, 180}));
    EXPECT_EQ(ostrel::scaled({160, 120}, 1 / 1.5), (PixelSize{107, 80}));
    EXPECT_EQ(ostrel::scaled({3, 3}, 0.001), (PixelSize{1, 1}));
    // However far zoomed in, the sides stay within the column and row maps.
    const PixelSize big = ostrel::scaled({1000, 100}, 1e9);
    EXPECT_LE(big.width, ostrel::MaxZoomWidth);
    EXPECT_LE(big.height, ostrel::MaxZoomHeight);
    EXPECT_EQ(big.width, ostrel::MaxZoomWidth);
    const PixelSize tall = ostrel::scaled({100, 1000}, 1e9);
    EXPECT_EQ(tall.height, ostrel::MaxZoomHeight);
    EXPECT_LE(tall.width, ostrel::MaxZoomWidth);
}

TEST(ViewerGeometry, SmallSidesAreCentredLargeOnesScrollWithinTheirEdges) {
    struct Case {
        PixelSize picture, window;
        long long scrollX, scrollY;
        int x, y;
        unsigned heldX, heldY;
    } cases[] = {
        {{100, 80}, {160, 120}, 50, 50, 30, 20, 0, 0},  // centred, scroll ignored
        {{240, 180}, {160, 120}, 20, 15, -20, -15, 20, 15},
        {{240, 180}, {160, 120}, 1000, 1000, -80, -60, 80, 60},  // held at the far edges
        {{240, 180}, {160, 120}, -5, -5, 0, 0, 0, 0},
        {{240, 80}, {160, 120}, 30, 30, -30, 20, 30, 0},  // one side each way
    };
    for (const Case& c : cases) {
        const ostrel::Placement p = ostrel::place(c.picture, c.window, c.scrollX, c.scrollY);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.scrollX, c.heldX);
        EXPECT_EQ(p.scrollY, c.heldY);
    }
}

TEST(ViewerKeys, EveryKeyOfTheTable) {
    using A = ostrel::ViewerAction;
    struct Case {
        std::uint8_t key;
        char character;
        A action;
    } cases[] = {
        {0x27, 0, A::NextFile},
        {0x20, 0, A::NextFile},
        {0x22, 0, A::NextFile},
        {0x25, 0, A::PreviousFile},
        {0x08, 0, A::PreviousFile},
        {0x21, 0, A::PreviousFile},
        {0x24, 0, A::FirstFile},
        {0x23, 0, A::LastFile},
        {'N', 'n', A::NextFrame},
        {'N', 'N', A::PreviousFrame},
        {'P', 'p', A::PlayPause},
        {0, '+', A::ZoomIn},
        {0x6B, '+', A::ZoomIn},
        {0, '-', A::ZoomOut},
        {'0', '0', A::FitWindow},
        {'1', '1', A::ActualSize},
        {'H', 'h', A::ScrollLeft},
        {'J', 'j', A::ScrollDown},
        {'K', 'k', A::ScrollUp},
        {'L', 'l', A::ScrollRight},
        {'D', 'd', A::NextDepth},
        {'B', 'b', A::BrightnessDown},
        {'B', 'B', A::BrightnessUp},
        {'C', 'c', A::ContrastDown},
        {'C', 'C', A::ContrastUp},
        {'G', 'g', A::Grey},
        {'M', 'm', A::Mosaic},
        {'R', 'r', A::AsRead},
        {'F', 'f', A::Fade},
        {'I', 'i', A::Info},
        {'S', 'S', A::None},
        {'S', 's', A::Save},
        {0x1B, 0, A::Escape},
        {'Q', 'q', A::Quit},
        // "=" shares the plus key on many keyboards; it does nothing.
        {0, '=', A::None},
        {'D', 'D', A::None},
        {0x70, 0, A::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ostrel::viewerAction(c.key, c.character), c.action)
            << "key " << int(c.key) << ", character " << (c.character ? c.character : ' ');
}

TEST(ViewerFade, EveryStepIsTheLibrarysScaleOfTheShownColours) {
    // Three colours, one with a zero component, and a repeat.
    const std::vector<std::uint8_t> rgb = {200, 100, 40, 10, 0, 255, 200, 100, 40, 64, 64, 64};
    ostrel::PaletteFade fade(rgb);
    // Each colour byte c becomes (c * factor) >> 5 in its low 8 bits, a 0 becoming 1.
    EXPECT_EQ(fade.step(32), (std::vector<std::uint8_t>{200, 100, 40, 10, 1, 255, 200, 100, 40, 64, 64, 64}));
    EXPECT_EQ(fade.step(16), (std::vector<std::uint8_t>{100, 50, 20, 5, 1, 127, 100, 50, 20, 32, 32, 32}));
    EXPECT_EQ(fade.step(0), std::vector<std::uint8_t>(12, 1));
}

TEST(ViewerFade, ColoursBeyondTheFadedEntriesStayAsTheyAre) {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 240; ++i) rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i + 1), 7, 9});
    ostrel::PaletteFade fade(rgb);
    const std::vector<std::uint8_t> black = fade.step(0);
    ASSERT_EQ(black.size(), rgb.size());
    for (int i = 0; i < 240; ++i) {
        const std::uint8_t red = black[3 * static_cast<std::size_t>(i)];
        EXPECT_EQ(red, i < 236 ? 1 : i + 1) << "colour " << i;
    }
}

}  // namespace
