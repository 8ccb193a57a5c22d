// The output-target and file exports, and the pass-throughs.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/keyboard.h>

#include "engine_state.h"

namespace {

using rastel::State;

// Calls the set-up exports and reads back the engine's global State, which they fill and which
// GETFILELOC computes from. State outlives each call and each test, so a test sets the fields it
// depends on first. The remaining tests check calls that return a fixed answer, their own argument
// or a failure.
TEST(Frame, SetWinParmsRoundsTheLineUnlessNoAlign) {
    struct Case {
        uint16_t noAlign;
        int32_t length;
        uint32_t lineBytes;
        uint16_t bltWidth;
    } cases[] = {
        {0, 301, 300, 301},      {1, 301, 301, 301}, {0x100, 301, 300, 301},  // only the low byte of noAlign counts
        {0, 70000, 70000, 4464}, {0, 3, 0, 3},       {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        XSETWINPARMS(c.noAlign, 11, 12, 13, 99, -5, 7, 3, c.length);
        // Rounding goes down to a multiple of 4, so 301 becomes 300 and 3 becomes 0, while the
        // pixel counts below keep the full length.
        EXPECT_EQ(State.LineBytes, c.lineBytes) << c.length;
        EXPECT_EQ(State.LinePixels, uint32_t(c.length));
        EXPECT_EQ(State.LinePixels2, 2u * uint32_t(c.length));
        EXPECT_EQ(State.LinePixels3, 3u * uint32_t(c.length));
        // The width keeps only 16 bits: 70000 - 65536 = 4464.
        EXPECT_EQ(State.BltWidth, c.bltWidth);
        EXPECT_EQ(State.BltHeight, 1);
        EXPECT_EQ(State.BltRop, 0x00CC0020u);
        EXPECT_EQ(State.NoAlign, uint8_t(c.noAlign));
    }
    EXPECT_EQ(State.LineBitmap, 11);
    EXPECT_EQ(State.WindowDC, 12);
    EXPECT_EQ(State.LineDC, 13);
    EXPECT_EQ(State.WinOriginX, -5);
    EXPECT_EQ(State.WinOriginY, 7);
    EXPECT_EQ(State.WinMode, 3);
}

TEST(Frame, SetWinParmsForgetsAnEscapePressMadeBeforeIt) {
    Win16ResetKeyboard();
    Win16PressKey(VK_ESCAPE);
    Win16ReleaseKey(VK_ESCAPE);
    XSETWINPARMS(0, 0, 0, 0, 0, 0, 0, 0, 16);
    // GetAsyncKeyState also reports a press since the last call, so a key already released would
    // still show here if it had not been cleared.
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
    Win16ResetKeyboard();
}

TEST(Frame, MemBuffScreenAndDiskParms) {
    EXPECT_EQ(SETMEMBUFF(3), 3);
    EXPECT_EQ(State.MemBuffMode, 3);
    EXPECT_EQ(SETMEMBUFF(0), 0);
    EXPECT_EQ(State.MemBuffMode, 0);
    SETSCREENPARMS(320, -200);
    EXPECT_EQ(State.ScreenRowBytes, 320);
    EXPECT_EQ(State.ScreenRows, -200);

    // Values other than the expected ones go in first, so that the reset by XDISKPARMS can be
    // seen.
    State.BlockCount = 5;
    State.ReadPos = 77;
    XDISKPARMS(9, 1234);
    EXPECT_EQ(State.FileHandle, 9);
    EXPECT_EQ(State.BlockCount, -1);
    EXPECT_EQ(State.ReadPos, 0);
    EXPECT_EQ(GETFILELOC(), -12288);
}

TEST(Frame, AddressAndUnloadAnswers) {
    for (uint32_t v : {0u, 1u, 0x12345678u, 0xFFFFFFFFu}) EXPECT_EQ(static_cast<uint32_t>(XGETSADD(v)), v);
    EXPECT_EQ(WEP(0), 1);
    EXPECT_EQ(WEP(-1), 1);
}

TEST(Frame, PassThroughsHandBackFailuresOfStaleHandles) {
    EXPECT_EQ(XSELECTPALETTE(0xFFF0, 0xFFF1), 0);
    EXPECT_EQ(XREALIZEPALETTE(0xFFF0), 0);
    EXPECT_EQ(XRELEASEDC(0xFFF0, 0xFFF1), 0);
}

TEST(Frame, FileLocationCountsBlocksAndPosition) {
    struct Case {
        int16_t blocks;
        int16_t pos;
        // The location is blocks * 12288 + pos, so {1, 100} gives 12388; the last case needs a
        // 32-bit product.
        int32_t loc;
    } cases[] = {{-1, 0, -12288}, {0, 4, 4}, {1, 100, 12388}, {-1, 5, -12283}, {32767, 12287, 32767 * 12288 + 12287}};
    for (const Case& c : cases) {
        State.BlockCount = c.blocks;
        State.ReadPos = c.pos;
        EXPECT_EQ(GETFILELOC(), c.loc);
    }
}

}  // namespace
