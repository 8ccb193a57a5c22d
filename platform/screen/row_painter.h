// Rows of a stand-in display, in the display's own pixel format, as pixel
// values of the desktop's true-colour visual.
#pragma once

#include <win16/types.h>

#include <cstdint>

namespace win16::screen {

class RowPainter {
public:
    // The visual's channel masks, e.g. 0xFF0000, 0x00FF00, 0x0000FF.
    void setMasks(unsigned long red, unsigned long green, unsigned long blue);
    // The colours of the pixel values of a 4-bit (16) or 8-bit (256) display.
    void setColours(const RGBQUAD* colours, int count);
    // Converts `width` pixels of a row of `bitsPerPixel` bits.
    void paint(const uint8_t* row, int bitsPerPixel, int32_t width, uint32_t* out) const;

private:
    uint32_t pixel(uint8_t r, uint8_t g, uint8_t b) const { return red_[r] | green_[g] | blue_[b]; }

    uint32_t red_[256]{}, green_[256]{}, blue_[256]{};
    uint32_t indexed_[256]{};  // by pixel value, for 4- and 8-bit displays
};

}  // namespace win16::screen
