// Reading and writing single pixels of a packed row in any device format.
// A pixel value is a palette index (1, 4, 8 bits), a 5-6-5 word (16) or
// 0x00RRGGBB (24, stored blue, green, red).
#pragma once

#include <cstdint>

namespace win16::gdi {

// The row's length is unknown here, so x must already be clipped to it and must not be negative.
// Any depth other than 1, 4, 8 or 16 is read as three bytes.
inline uint32_t readPixel(const uint8_t* row, int32_t x, int bpp) {
    switch (bpp) {
        // The leftmost pixel is the top bit: x = 10 reads byte 1 and shifts it right by 5.
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
        case 8: return row[x];
        case 16: return static_cast<uint32_t>(row[2 * x]) | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
        default: {
            const uint8_t* p = row + 3 * x;
            return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16);
        }
    }
}

// Bits of v above the depth are dropped. At 1 and 4 bits the byte is read, changed and stored
// whole, so writers of neighbouring pixels must not run at once.
inline void writePixel(uint8_t* row, int32_t x, int bpp, uint32_t v) {
    switch (bpp) {
        case 1: {
            const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
            row[x >> 3] = static_cast<uint8_t>((v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
            break;
        }
        case 4: {
            // Even x owns the high nibble. Writing 0xA over the byte 0x37 gives 0xA7 at x = 4 and
            // 0x3A at x = 5, both in byte 2.
            uint8_t& b = row[x >> 1];
            b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
                        : static_cast<uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
            break;
        }
        case 8: row[x] = static_cast<uint8_t>(v); break;
        case 16:
            row[2 * x] = static_cast<uint8_t>(v);
            row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            break;
        default: {
            uint8_t* p = row + 3 * x;
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
        }
    }
}

}  // namespace win16::gdi
