/*
 * Converts rows through lookup tables, so a pixel costs a few reads and no scaling. The palette
 * table holds finished desktop pixels built from the channel tables, so setMasks must run before
 * setColours; paint only reads them.
 */
#include "screen/row_painter.h"

#include "gdi/colours.h"
#include "gdi/pixels.h"

#include <bit>

namespace win16::screen {
namespace {

// A channel of 8 bits scaled to the mask's width and moved to its place.
void channelTable(unsigned long mask, uint32_t* table) {
    // For a zero mask countr_zero would give the full width of the type, an undefined shift; with
    // shift and top both 0 the table is all zeros.
    const int shift = mask == 0 ? 0 : std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t top = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    // Adding 127 rounds to nearest: mask 0xF800 has top 31 and shift 11, so 128 becomes 4095 / 255
    // = 16, stored as 0x8000.
    for (uint32_t c = 0; c < 256; ++c)
        table[c] = static_cast<uint32_t>(((static_cast<uint64_t>(c) * top + 127) / 255) << shift);
}

}  // namespace

void RowPainter::setMasks(unsigned long red, unsigned long green, unsigned long blue) {
    channelTable(red, red_);
    channelTable(green, green_);
    channelTable(blue, blue_);
}

void RowPainter::setColours(const RGBQUAD* colours, int count) {
    for (int i = 0; i < 256; ++i) {
        // Entries from count on turn black, so no colours of an earlier, larger palette remain.
        const RGBQUAD c = i < count ? colours[i] : RGBQUAD{0, 0, 0, 0};
        indexed_[i] = pixel(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }
}

void RowPainter::paint(const uint8_t* row, int bitsPerPixel, int32_t width, uint32_t* out) const {
    switch (bitsPerPixel) {
        case 24:
            // The bytes lie in blue, green, red order.
            for (int32_t x = 0; x < width; ++x, row += 3) out[x] = pixel(row[2], row[1], row[0]);
            break;
        case 16:
            for (int32_t x = 0; x < width; ++x) {
                const gdi::Rgb c = gdi::expand565(static_cast<uint16_t>(gdi::readPixel(row, x, 16)));
                out[x] = pixel(c.r, c.g, c.b);
            }
            break;
        case 8:
            for (int32_t x = 0; x < width; ++x) out[x] = indexed_[row[x]];
            break;
        default:
            for (int32_t x = 0; x < width; ++x) out[x] = indexed_[gdi::readPixel(row, x, 4) & 0x0F];
    }
}

}  // namespace win16::screen
