// The system font: one bitmap font, 16 pixels high, proportional, for the
// printable ASCII characters; others show as '?'.
#pragma once

#include <cstdint>

namespace win16::gdi::font {

constexpr int kHeight = 16;
constexpr int kAscent = 11;
constexpr int kMaxWidth = 8;

struct Glyph {
    int width = 0;               // ink columns; the advance is one more
    uint8_t rows[kHeight] = {};  // bit 7 is the leftmost column
};

const Glyph& glyph(unsigned char c);
inline int advance(unsigned char c) { return glyph(c).width + 1; }
// The mean advance of A-Z and a-z, rounded: the average character width.
int averageWidth();

}  // namespace win16::gdi::font
