// Device-dependent rows as the stand-in's bitmaps hold them: 4 bits two to a
// byte (left pixel in the high nibble), 8, 16 (little-endian) or 24 bits
// (blue, green, red), rows padded to an even byte count; and the device
// pixels of a window, read back through a memory bitmap.
#pragma once

#include <win16/gdi.h>

#include <cstdint>
#include <vector>

namespace testsupport {

inline uint32_t deviceRowBytes(int width, int bpp) { return ((uint32_t(width) * bpp + 15) / 16) * 2; }

inline uint32_t devicePixel(const uint8_t* row, int column, int bpp) {
    switch (bpp) {
        case 4: return (column & 1) ? row[column / 2] & 15 : row[column / 2] >> 4;
        case 8: return row[column];
        case 16: return uint32_t(row[2 * column]) | uint32_t(row[2 * column + 1]) << 8;
        default:
            return uint32_t(row[3 * column]) | uint32_t(row[3 * column + 1]) << 8 | uint32_t(row[3 * column + 2]) << 16;
    }
}

inline void setDevicePixel(uint8_t* row, int column, int bpp, uint32_t v) {
    switch (bpp) {
        case 4:
            row[column / 2] = (column & 1) ? uint8_t((row[column / 2] & 0xF0) | (v & 15))
                                           : uint8_t((row[column / 2] & 0x0F) | (v & 15) << 4);
            break;
        case 8: row[column] = uint8_t(v); break;
        case 16:
            row[2 * column] = uint8_t(v);
            row[2 * column + 1] = uint8_t(v >> 8);
            break;
        default:
            for (int b = 0; b < 3; ++b) row[3 * column + b] = uint8_t(v >> (8 * b));
    }
}

// width x height device pixels of the window behind `dc`, from (x, y).
inline std::vector<std::vector<uint32_t>> windowPixels(HDC dc, int bpp, int x, int y, int width, int height) {
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, int16_t(width), int16_t(height));
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, int16_t(width), int16_t(height), dc, int16_t(x), int16_t(y), SRCCOPY);
    const uint32_t stride = deviceRowBytes(width, bpp);
    std::vector<uint8_t> bits(size_t(stride) * height);
    GetBitmapBits(bitmap, int32_t(bits.size()), bits.data());
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    std::vector<std::vector<uint32_t>> out(height, std::vector<uint32_t>(width));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) out[r][c] = devicePixel(bits.data() + size_t(stride) * r, c, bpp);
    return out;
}

}  // namespace testsupport
