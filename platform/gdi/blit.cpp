// BitBlt: block copies between device contexts of one pixel format.
#include <algorithm>
#include <cstring>

#include "gdi/objects.h"
#include "gdi/pixels.h"

using namespace win16::gdi;

namespace {

// Copies n pixels of fewer than 8 bits; handles overlap within one row.
void copySubBytePixels(const uint8_t* src, int32_t sx, uint8_t* dst, int32_t dx, int32_t n, int bpp) {
    const int32_t perByte = 8 / bpp;
    // When both starts and the length fall on byte borders, whole bytes are moved. At 4 bits, sx
    // 2, dx 4 and n 6 move three bytes from byte 1 to byte 2.
    if (sx % perByte == 0 && dx % perByte == 0 && n % perByte == 0) {
        std::memmove(dst + dx / perByte, src + sx / perByte, static_cast<size_t>(n / perByte));
        return;
    }
    // Moving right within one row goes from the last pixel back, so each source pixel is read
    // before it is overwritten.
    if (src == dst && dx > sx) {
        for (int32_t i = n - 1; i >= 0; --i) writePixel(dst, dx + i, bpp, readPixel(src, sx + i, bpp));
    } else {
        for (int32_t i = 0; i < n; ++i) writePixel(dst, dx + i, bpp, readPixel(src, sx + i, bpp));
    }
}

}  // namespace

extern "C" {

BOOL16 BitBlt(HDC dst, int16_t x, int16_t y, int16_t width, int16_t height, HDC src, int16_t xSrc, int16_t ySrc,
              uint32_t rop) {
    // A zero width or height is no error: it copies nothing and still returns 1 if both contexts
    // are usable.
    if (rop != SRCCOPY || width < 0 || height < 0) return 0;
    const DrawingCall hold;
    Surface ds, ss;
    // Pixels are copied without conversion, so a 1-bit bitmap cannot be put on an 8-bit display
    // here.
    if (!surfaceOf(dst, ds) || !surfaceOf(src, ss) || ds.bpp != ss.bpp) return 0;

    // Both rectangles in buffer coordinates, cut to what both surfaces allow.
    const int32_t dx0 = ds.originX + x, dy0 = ds.originY + y;
    const int32_t sx0 = ss.originX + xSrc, sy0 = ss.originY + ySrc;
    int32_t left = 0, top = 0, right = width, bottom = height;
    // The four edges are offsets into the requested block, so one range cuts source and
    // destination alike. With a window at 10 and x = -3, dx0 is 7 and left becomes 3: the copy
    // starts at screen column 10 and source column sx0 + 3.
    left = std::max({left, ds.clip.left - dx0, ss.clip.left - sx0});
    top = std::max({top, ds.clip.top - dy0, ss.clip.top - sy0});
    right = std::min({right, ds.clip.right - dx0, ss.clip.right - sx0});
    bottom = std::min({bottom, ds.clip.bottom - dy0, ss.clip.bottom - sy0});

    if (left < right && top < bottom) {
        const int32_t n = right - left;
        // Zero for depths of 1 and 4 bits, which take the sub-byte path.
        const int bytes = ds.bpp / 8;
        // Rows of one buffer copied downwards are taken from the bottom up.
        const bool upwards = ds.data == ss.data && dy0 > sy0;
        // Two windows of one display share a buffer, so overlap is not limited to one context.
        // Moving three rows from 0 to 1 copies row 2, then 1, then 0.
        for (int32_t i = 0; i < bottom - top; ++i) {
            const int32_t r = upwards ? bottom - 1 - i : top + i;
            uint8_t* drow = ds.data + static_cast<size_t>(dy0 + r) * ds.stride;
            const uint8_t* srow = ss.data + static_cast<size_t>(sy0 + r) * ss.stride;
            if (bytes > 0)
                std::memmove(drow + static_cast<size_t>(dx0 + left) * bytes,
                             srow + static_cast<size_t>(sx0 + left) * bytes, static_cast<size_t>(n) * bytes);
            else
                copySubBytePixels(srow, sx0 + left, drow, dx0 + left, n, ds.bpp);
        }
        // Only window contexts write display pixels, so a blit into a bitmap marks no rows.
        if (!contextOf(dst)->memory) noteDrawn(*ds.display, dy0 + top, dy0 + bottom);
    }
    // Counted even when clipping left nothing to copy.
    if (!contextOf(dst)->memory) ++ds.display->drawCalls;
    return 1;
}

}  // extern "C"
