// Handles: unknown, stale and wrong-kind handles make every call fail with
// 0 and touch nothing; stock objects; freed handles are not handed out again
// at once.
#include <gtest/gtest.h>
#include <win16/gdi.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gdi_world.h"

namespace {

using gditest::World;

// Every call that takes a device context, given a bad one.
void expectContextCallsFail(HDC bad, HDC good, HBITMAP bm, HPALETTE pal, const std::string& what) {
    // The header describes one 24-bit pixel, a row of 4 bytes with its padding, so 16 bytes are
    // ample and the context is the sole reason for SetDIBitsToDevice to fail.
    const uint8_t bits[16] = {};
    const BITMAPINFO info = gditest::dibHeader(1, 1, 24);
    EXPECT_EQ(0, CreateCompatibleDC(bad)) << what;
    EXPECT_EQ(0, DeleteDC(bad)) << what;
    EXPECT_EQ(0, SelectObject(bad, bm)) << what;
    EXPECT_EQ(0, SelectObject(bad, GetStockObject(BLACK_BRUSH))) << what;
    EXPECT_EQ(0, GetDeviceCaps(bad, BITSPIXEL)) << what;
    EXPECT_EQ(0, CreateCompatibleBitmap(bad, 4, 4)) << what;
    EXPECT_EQ(0, SelectPalette(bad, pal, 0)) << what;
    EXPECT_EQ(0, RealizePalette(bad)) << what;
    // The bad context is tried as destination and then as source, with a good one on the other
    // side, so a check of just one of the two would be noticed.
    EXPECT_EQ(0, BitBlt(bad, 0, 0, 1, 1, good, 0, 0, SRCCOPY)) << what;
    EXPECT_EQ(0, BitBlt(good, 0, 0, 1, 1, bad, 0, 0, SRCCOPY)) << what;
    EXPECT_EQ(0, SetDIBitsToDevice(bad, 0, 0, 1, 1, 0, 0, 0, 1, bits, &info, DIB_RGB_COLORS)) << what;
}

// The buffer and length are real in both directions, so a zero result can come only from the
// handle.
void expectBitmapCallsFail(HBITMAP bad, const std::string& what) {
    uint8_t bits[16] = {};
    EXPECT_EQ(0, SetBitmapBits(bad, sizeof bits, bits)) << what;
    EXPECT_EQ(0, GetBitmapBits(bad, sizeof bits, bits)) << what;
}

void expectWindowCallsFail(HWND bad, HDC someDc, const std::string& what) {
    uint8_t rgb[64];
    int16_t w = 0, h = 0;
    EXPECT_EQ(0, GetDC(bad)) << what;
    EXPECT_EQ(0, ReleaseDC(bad, someDc)) << what;
    EXPECT_EQ(0, Win16WindowSize(bad, &w, &h)) << what;
    EXPECT_EQ(0, Win16SnapshotWindow(bad, rgb, sizeof rgb)) << what;
    EXPECT_EQ(0, Win16FillWindow(bad, 1, 2, 3)) << what;
    // There is no result to test here. Wrong-kind values such as the display's own handle are
    // passed in too, and the caller's later drawing through w.dc shows that nothing was torn down.
    Win16DestroyWindow(bad);  // must do nothing
}

TEST(Handles, UnknownStaleAndWrongKindHandlesFail) {
    World w(8, 8, 8);
    const HDC mem = CreateCompatibleDC(w.dc);
    const HBITMAP bm = CreateCompatibleBitmap(w.dc, 2, 2);
    // The lambda's LOGPALETTE is static so that the pointer it returns is still valid when
    // CreatePalette reads it.
    const HPALETTE pal = CreatePalette([] {
        static LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
        return &lp;
    }());
    ASSERT_NE(0, pal);

    // stale: made and deleted
    const HDC staleDc = CreateCompatibleDC(w.dc);
    // The number must stay out of use for the rest of the test. If a later create call got it
    // back, the stale checks below would be aimed at a live object.
    DeleteDC(staleDc);
    const HBITMAP staleBm = CreateBitmap(2, 2, 1, 8, nullptr);
    DeleteObject(staleBm);
    const HWND staleWnd = Win16CreateWindow(w.display, 0, 0, 2, 2);
    // This context is deliberately not released. It must become invalid merely because its window
    // is destroyed.
    const HDC orphan = GetDC(staleWnd);
    Win16DestroyWindow(staleWnd);  // takes its context with it

    // The list runs through null, two unknown values, two stale contexts and four live handles of
    // other kinds. The casts only relabel the number, so the callee has to look up the kind
    // itself. The message prints it in decimal: 0xBEEF appears as 48879.
    for (HDC bad : {HDC(0), HDC(0xFFFF), HDC(0xBEEF), staleDc, orphan, HDC(w.wnd), HDC(bm), HDC(pal), HDC(w.display)})
        expectContextCallsFail(bad, mem, bm, pal, "dc " + std::to_string(bad));
    for (HBITMAP bad : {HBITMAP(0), HBITMAP(0xFFFF), staleBm, HBITMAP(mem), HBITMAP(pal), HBITMAP(w.wnd)})
        expectBitmapCallsFail(bad, "bitmap " + std::to_string(bad));
    for (HWND bad : {HWND(0), HWND(0xFFFF), staleWnd, HWND(w.dc), HWND(w.display)})
        expectWindowCallsFail(bad, w.dc, "window " + std::to_string(bad));
    // The same idea for calls that take a display, with a live window and a live context as the
    // wrong kinds.
    for (uint16_t bad : {uint16_t(0), uint16_t(0xFFFF), uint16_t(w.wnd), uint16_t(w.dc)}) {
        PALETTEENTRY sys[256];
        EXPECT_EQ(0, Win16DisplayBits(bad));
        EXPECT_EQ(0, Win16GetSystemPalette(bad, sys));
        EXPECT_EQ(0u, Win16DrawCount(bad));
        EXPECT_EQ(0, Win16CreateWindow(bad, 0, 0, 1, 1));
        Win16DestroyDisplay(bad);  // must do nothing
    }
    // From here the context is good and the object is bad, the reverse of the calls made in the
    // helper.
    EXPECT_EQ(0, SelectPalette(w.dc, HPALETTE(bm), 0));
    EXPECT_EQ(0, SelectObject(mem, HGDIOBJ(staleBm)));
    EXPECT_EQ(0, SelectObject(mem, HGDIOBJ(w.wnd)));
    // A context from CreateCompatibleDC belongs to no window; DeleteDC is what ends it, as it does
    // further down.
    EXPECT_EQ(0, ReleaseDC(w.wnd, mem)) << "a memory context is not released";
    EXPECT_EQ(0, DeleteObject(0));
    EXPECT_EQ(0, DeleteObject(staleBm));
    EXPECT_EQ(0, DeleteObject(HGDIOBJ(mem))) << "contexts are not objects";
    EXPECT_EQ(0, DeleteObject(HGDIOBJ(w.wnd)));

    // The good handles still work after all that.
    EXPECT_EQ(8, GetDeviceCaps(mem, BITSPIXEL));
    // A nonzero result is the bitmap that was selected before, which a new memory context already
    // has.
    EXPECT_NE(0, SelectObject(mem, bm));
    EXPECT_EQ(1, BitBlt(w.dc, 0, 0, 2, 2, mem, 0, 0, SRCCOPY));
    // The context goes first because bm is still selected into it, and a selected object is not
    // free to be deleted.
    EXPECT_EQ(1, DeleteDC(mem));
    EXPECT_EQ(1, DeleteObject(bm));
    EXPECT_EQ(1, DeleteObject(pal));
}

TEST(Handles, ReleasedContextsAndClosedWindowsGoStale) {
    World w(24, 4, 4);
    const HDC second = GetDC(w.wnd);
    ASSERT_NE(0, second);
    // This has to stop the test: if both were one context, the release below would take away the
    // one that World releases in its destructor.
    ASSERT_NE(second, w.dc) << "each GetDC gives a context of its own";
    EXPECT_EQ(1, ReleaseDC(w.wnd, second));
    EXPECT_EQ(0, ReleaseDC(w.wnd, second)) << "released twice";
    EXPECT_EQ(0, GetDeviceCaps(second, BITSPIXEL));

    const HWND other = Win16CreateWindow(w.display, 0, 0, 2, 2);
    const HDC otherDc = GetDC(other);
    // The refused release must leave the context alive, which the successful release on the next
    // line depends on.
    EXPECT_EQ(0, ReleaseDC(w.wnd, otherDc)) << "released against the wrong window";
    EXPECT_EQ(1, ReleaseDC(other, otherDc));
    Win16DestroyWindow(other);
}

TEST(Handles, FreedHandlesAreNotReusedAtOnce) {
    std::set<uint16_t> seen;
    // Only one bitmap exists at a time, so an allocator that took the lowest free slot would
    // repeat itself at i = 1. The set remembers every value and insert reports false on a repeat.
    for (int i = 0; i < 500; ++i) {
        const HBITMAP bm = CreateBitmap(1, 1, 1, 8, nullptr);
        ASSERT_NE(0, bm);
        EXPECT_TRUE(seen.insert(bm).second) << "handle " << bm << " came back after " << i;
        DeleteObject(bm);
    }
}

TEST(StockObjects, AreFixedAndSurviveDeletion) {
    std::set<HGDIOBJ> all;
    for (int16_t i : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, DEFAULT_PALETTE}) {
        const HGDIOBJ obj = GetStockObject(i);
        ASSERT_NE(0, obj) << i;
        EXPECT_EQ(obj, GetStockObject(i));
        // Deletion reports success although nothing is freed; the next line checks that the handle
        // is unchanged.
        EXPECT_EQ(1, DeleteObject(obj)) << "deleting a stock object is harmless";
        EXPECT_EQ(obj, GetStockObject(i));
        all.insert(obj);
    }
    // A set drops duplicates, so seven members mean that no two stock objects share a handle.
    EXPECT_EQ(7u, all.size());
    // These lie just outside or between the indices used above, 14 and 16 being the neighbours of
    // DEFAULT_PALETTE, and far away at the end of the 16-bit range.
    for (int16_t i : {-1, 6, 14, 16, 100, 32767}) EXPECT_EQ(0, GetStockObject(i)) << i;
    World w(8, 2, 2);
    const HGDIOBJ pal = GetStockObject(DEFAULT_PALETTE);
    // A new context already holds the default palette, so selecting it returns the same handle.
    EXPECT_EQ(pal, SelectPalette(w.dc, pal, 0));
    EXPECT_EQ(0, RealizePalette(w.dc));
}

}  // namespace
