// A display with one window and its device context, torn down at the end of
// a test, and the colours its snapshot shows.
#pragma once

#include <gtest/gtest.h>
#include <win16/gdi.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace gditest {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr Rgb kBlack{0, 0, 0};

// The 16 colours of a 4-bit display and the 20 static colours of an 8-bit
// one, written out here rather than taken from the stand-in.
inline const Rgb kVga[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                             {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                             {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                             {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
inline Rgb staticColour(int slot) {
    static const Rgb low[10] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                                {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
    static const Rgb high[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                                 {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    return slot < 10 ? low[slot] : high[slot - 246];
}

struct World {
    uint16_t display = 0;
    HWND wnd = 0;
    HDC dc = 0;
    int16_t width = 0, height = 0;

    // A display of bpp bits, displayW x displayH, with a window whose client
    // area is the rectangle (x, y, w, h) of it.
    World(int bpp, int16_t displayW, int16_t displayH, int16_t x, int16_t y, int16_t w, int16_t h)
        : width(w), height(h) {
        display = Win16CreateDisplay(static_cast<int16_t>(bpp), displayW, displayH);
        wnd = Win16CreateWindow(display, x, y, w, h);
        dc = GetDC(wnd);
        EXPECT_NE(0, display);
        EXPECT_NE(0, wnd);
        EXPECT_NE(0, dc);
    }
    // A display exactly covered by one window.
    World(int bpp, int16_t w, int16_t h) : World(bpp, w, h, 0, 0, w, h) {}
    ~World() {
        ReleaseDC(wnd, dc);
        Win16DestroyWindow(wnd);
        Win16DestroyDisplay(display);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::vector<Rgb> snapshot(HWND of = 0) const {
        if (of == 0) of = wnd;
        int16_t w = 0, h = 0;
        Win16WindowSize(of, &w, &h);
        std::vector<uint8_t> raw(3u * w * h + 1);
        EXPECT_EQ(1, Win16SnapshotWindow(of, raw.data(), static_cast<uint32_t>(raw.size())));
        std::vector<Rgb> out(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < out.size(); ++i) out[i] = Rgb{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
        return out;
    }
    Rgb at(int x, int y) const { return snapshot()[static_cast<size_t>(y) * width + x]; }
};

// A whole-screen window: the display's every pixel.
inline std::vector<Rgb> wholeDisplay(uint16_t display, int16_t w, int16_t h) {
    const HWND all = Win16CreateWindow(display, 0, 0, w, h);
    std::vector<uint8_t> raw(3u * w * h);
    EXPECT_EQ(1, Win16SnapshotWindow(all, raw.data(), static_cast<uint32_t>(raw.size())));
    Win16DestroyWindow(all);
    std::vector<Rgb> out(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out.size(); ++i) out[i] = Rgb{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
    return out;
}

// A memory context compatible with dc holding a new bitmap of w x h.
struct MemoryBitmap {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ previous = 0;
    MemoryBitmap(HDC compatibleWith, int16_t w, int16_t h) {
        dc = CreateCompatibleDC(compatibleWith);
        bitmap = CreateCompatibleBitmap(compatibleWith, w, h);
        previous = SelectObject(dc, bitmap);
        EXPECT_NE(0, dc);
        EXPECT_NE(0, bitmap);
        EXPECT_NE(0, previous);
    }
    ~MemoryBitmap() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
};

// A device-independent bitmap's header: bottom-up rows unless `height` is
// negative, uncompressed.
inline BITMAPINFO dibHeader(int32_t width, int32_t height, int bits, uint32_t clrUsed = 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<uint16_t>(bits);
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biClrUsed = clrUsed;
    return info;
}

}  // namespace gditest
