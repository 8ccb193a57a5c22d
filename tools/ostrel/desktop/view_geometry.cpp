/*
 * Computes how large a picture is shown and where it lies in a window, from the arguments alone. A
 * size comes from fitInside, openingSize or scaled, and place turns such a size and a wanted
 * scroll into a Placement. No state is kept, so the functions can be called in any order.
 */
#include "desktop/view_geometry.h"

#include "session/render.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

PixelSize fitInside(PixelSize picture, PixelSize box) {
    if (picture.width == 0 || picture.height == 0 || box.width == 0 || box.height == 0) return {1, 1};
    // Cross products in 64 bits compare the proportions without a rounding division or a 32-bit
    // overflow: 400 x 100 in 200 x 200 gives 80000 >= 20000, so the result is 200 x 50.
    const std::uint64_t w = picture.width, h = picture.height;
    // Wider than the box's proportions: the width fills it.
    if (w * box.height >= h * box.width)
        return {box.width, static_cast<std::uint32_t>(std::max<std::uint64_t>(1, h * box.width / w))};
    return {static_cast<std::uint32_t>(std::max<std::uint64_t>(1, w * box.height / h)), box.height};
}

PixelSize openingSize(PixelSize picture, PixelSize desktop) {
    PixelSize size = picture;
    if (size.width > desktop.width || size.height > desktop.height) size = fitInside(size, desktop);
    // Each side is raised on its own, so the proportions can change: 10 x 10 on a 1000 x 500
    // desktop opens at 200 x 100.
    size.width = std::max({size.width, desktop.width / 5, std::uint32_t{1}});
    size.height = std::max({size.height, desktop.height / 5, std::uint32_t{1}});
    return size;
}

double largestScale(PixelSize picture) {
    if (picture.width == 0 || picture.height == 0) return 1;
    return std::min(double(MaxZoomWidth) / picture.width, double(MaxZoomHeight) / picture.height);
}

PixelSize scaled(PixelSize picture, double scale) {
    scale = std::min(scale, largestScale(picture));
    auto side = [scale](std::uint32_t n, std::uint32_t most) {
        const double v = std::round(n * scale);
        return static_cast<std::uint32_t>(std::clamp(v, 1.0, double(most)));
    };
    return {side(picture.width, MaxZoomWidth), side(picture.height, MaxZoomHeight)};
}

Placement place(PixelSize picture, PixelSize window, std::int64_t scrollX, std::int64_t scrollY) {
    Placement p;
    auto along = [](std::uint32_t n, std::uint32_t room, std::int64_t scroll, std::int32_t& at, std::uint32_t& held) {
        if (n <= room) {
            at = static_cast<std::int32_t>((room - n) / 2);
            held = 0;
            return;
        }
        // Clamped while still signed, so a negative scroll becomes 0. A side of 300 in a room of
        // 200 with scroll 500 is held at 100 and starts at -100.
        held = static_cast<std::uint32_t>(std::clamp<std::int64_t>(scroll, 0, std::int64_t{n} - room));
        at = -static_cast<std::int32_t>(held);
    };
    along(picture.width, window.width, scrollX, p.x, p.scrollX);
    along(picture.height, window.height, scrollY, p.y, p.scrollY);
    return p;
}

}  // namespace ostrel
