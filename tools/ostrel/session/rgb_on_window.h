// RGB pictures onto a window of a stand-in display, as a 24-bit
// device-independent bitmap through SetDIBitsToDevice, and resized by the
// library's XRESIZE the way `ostrel view --zoom` resizes a window.
#pragma once

#include <win16/win16.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// The part of an RGB picture (`width` pixels a row, top row first) from
// column `fromX`, row `fromY`, `partWidth` x `partHeight`, drawn at (x, y) of
// the window of `dc`. The part is cut to the picture.
void drawRgb(HDC dc, std::int32_t x, std::int32_t y, const std::vector<std::uint8_t>& rgb, std::uint32_t width,
             std::uint32_t height, std::uint32_t fromX, std::uint32_t fromY, std::uint32_t partWidth,
             std::uint32_t partHeight);

// The picture resized to `toWidth` x `toHeight` (within the library's zoom
// limits) by XRESIZE from a 24-bit memory device context; an empty string,
// or why it could not be done.
std::string zoomRgb(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height,
                    std::uint32_t toWidth, std::uint32_t toHeight, std::vector<std::uint8_t>& out);

}  // namespace ostrel
