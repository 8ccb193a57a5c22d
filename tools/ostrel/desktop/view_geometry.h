// Where the desktop viewer puts a picture in its window: fitting, zoom
// steps and scrolling, in whole pixels.
#pragma once

#include <cstdint>

namespace ostrel {

struct PixelSize {
    std::uint32_t width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The largest size with the picture's proportions inside `box` (each side
// rounded down, at least 1).
PixelSize fitInside(PixelSize picture, PixelSize box);

// The size the window opens at for the first picture: the picture's own,
// fitted to the desktop when larger, and no side below a fifth of the
// desktop's, so that a tiny first picture leaves room for the next ones.
PixelSize openingSize(PixelSize picture, PixelSize desktop);

// The picture at `scale` (rounded to the nearest pixel, at least 1), the
// scale first held to what the library's zoom can make.
PixelSize scaled(PixelSize picture, double scale);
double largestScale(PixelSize picture);

// Where the picture's top-left corner goes in the window: a side smaller
// than the window is centred; along a larger side `scroll` (the first
// column or row shown) is held between 0 and the part that is hidden, and
// the corner lies at minus it.
struct Placement {
    std::int32_t x = 0, y = 0;               // the picture's corner in the window
    std::uint32_t scrollX = 0, scrollY = 0;  // scroll, once held in range
};
Placement place(PixelSize picture, PixelSize window, std::int64_t scrollX, std::int64_t scrollY);

}  // namespace ostrel
