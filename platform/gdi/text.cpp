// Text in the system font: TextOut, GetTextExtent and the colours and
// background mode of a device context.
#include <algorithm>
#include <cstring>
#include <utility>

#include "gdi/objects.h"
#include "gdi/pixels.h"
#include "gdi/system_font.h"

using namespace win16::gdi;

namespace {

// A negative count means up to the terminator, capped at the largest int16_t. A count of zero or
// more is taken as given, so the text must hold that many characters. Null text has length 0
// whatever the count.
int32_t lengthOf(const char* text, int16_t count) {
    if (text == nullptr) return 0;
    if (count >= 0) return count;
    return static_cast<int32_t>(std::min<size_t>(std::strlen(text), 32767));
}

int32_t widthOf(const char* text, int32_t n) {
    int32_t w = 0;
    for (int32_t i = 0; i < n; ++i) w += font::advance(static_cast<unsigned char>(text[i]));
    return w;
}

// A COLORREF has red in its low byte, the reverse of a 24-bit pixel value: 0x00FF8040 is red 0x40,
// green 0x80, blue 0xFF.
uint32_t pixelOf(Display& d, COLORREF c) {
    return devicePixel(d, static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16));
}

}  // namespace

extern "C" {

// Paints one character cell after another, 16 rows high, moving left by each advance. Null or
// empty text paints nothing and still returns 1.
BOOL16 TextOut(HDC hdc, int16_t x, int16_t y, const char* text, int16_t count) {
    const int32_t n = lengthOf(text, count);
    std::lock_guard<std::mutex> hold(gdiLock());
    Surface s;
    DeviceContext* dc = contextOf(hdc);
    if (dc == nullptr || !surfaceOf(hdc, s)) return 0;
    const uint32_t ink = pixelOf(*s.display, dc->textColour);
    const uint32_t paper = pixelOf(*s.display, dc->backColour);
    const bool opaque = dc->backMode != TRANSPARENT;
    // 64 bits keep the sums of origin, position and advances from overflowing; the narrowing casts
    // in the loop come only after the clip tests.
    int64_t left = static_cast<int64_t>(s.originX) + x;
    const int64_t top = static_cast<int64_t>(s.originY) + y;
    for (int32_t i = 0; i < n; ++i) {
        const font::Glyph& g = font::glyph(static_cast<unsigned char>(text[i]));
        const int advance = g.width + 1;
        for (int r = 0; r < font::kHeight; ++r) {
            const int64_t by = top + r;
            if (by < s.clip.top || by >= s.clip.bottom) continue;
            uint8_t* row = s.data + static_cast<size_t>(by) * s.stride;
            for (int c = 0; c < advance; ++c) {
                const int64_t bx = left + c;
                if (bx < s.clip.left || bx >= s.clip.right) continue;
                // Column g.width is the gap after the ink. It is never on, but OPAQUE mode fills
                // it with paper, so the background runs unbroken between letters.
                const bool on = c < g.width && (g.rows[r] & (0x80u >> c)) != 0;
                if (on)
                    writePixel(row, static_cast<int32_t>(bx), s.bpp, ink);
                else if (opaque)
                    writePixel(row, static_cast<int32_t>(bx), s.bpp, paper);
            }
        }
        left += advance;
    }
    // Only drawing on the display itself is noted; a memory context changes a bitmap.
    if (!dc->memory) noteDrawn(*s.display, static_cast<int32_t>(top), static_cast<int32_t>(top + font::kHeight));
    return 1;
}

uint32_t GetTextExtent(HDC hdc, const char* text, int16_t count) {
    {
        // The lock covers just the handle check. Measuring reads only the caller's text and the
        // font, which does not change once built.
        std::lock_guard<std::mutex> hold(gdiLock());
        if (contextOf(hdc) == nullptr) return 0;
    }
    // The cap keeps a long text's width from spilling into the height word. Five characters with 7
    // ink columns each give 40, returned as 0x00100028.
    const int32_t w = std::min<int32_t>(widthOf(text, lengthOf(text, count)), 0xFFFF);
    return static_cast<uint32_t>(w) | (static_cast<uint32_t>(font::kHeight) << 16);
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
    std::lock_guard<std::mutex> hold(gdiLock());
    DeviceContext* dc = contextOf(hdc);
    if (dc == nullptr) return 0;
    // The top byte is dropped before storing. The result is the old colour, so 0 can mean either
    // failure or a previous black.
    return std::exchange(dc->textColour, colour & 0xFFFFFFu);
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) {
    std::lock_guard<std::mutex> hold(gdiLock());
    DeviceContext* dc = contextOf(hdc);
    if (dc == nullptr) return 0;
    return std::exchange(dc->backColour, colour & 0xFFFFFFu);
}

int16_t SetBkMode(HDC hdc, int16_t mode) {
    std::lock_guard<std::mutex> hold(gdiLock());
    DeviceContext* dc = contextOf(hdc);
    // An unknown mode leaves the context unchanged. Neither valid mode is 0, so a result of 0 for
    // a rejected call cannot be mistaken for one of them.
    if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->backMode, mode);
}

}  // extern "C"
