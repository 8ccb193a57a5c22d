/*
 * Copies part of a top-down red-green-blue picture into a padded bottom-up bitmap and puts it on a
 * window with one SetDIBitsToDevice call. The resize builds on that: it opens a temporary 24-bit
 * session, draws the whole picture on its window and has zoomWindow fill the result from there.
 * The session lives only for that call, so nothing is kept between calls.
 */
#include "session/rgb_on_window.h"

#include "session/dib_info.h"
#include "session/render_session.h"
#include "session/zoom_window.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

void drawRgb(HDC dc, std::int32_t x, std::int32_t y, const std::vector<std::uint8_t>& rgb, std::uint32_t width,
             std::uint32_t height, std::uint32_t fromX, std::uint32_t fromY, std::uint32_t partWidth,
             std::uint32_t partHeight) {
    // The product is taken in size_t so that it is not cut to 32 bits. The two offset tests also
    // keep `width - fromX` and `height - fromY` below from wrapping under zero.
    if (rgb.size() < std::size_t{3} * width * height || fromX >= width || fromY >= height) return;
    partWidth = std::min(partWidth, width - fromX);
    partHeight = std::min(partHeight, height - fromY);
    // 16-bit coordinates: a part runs at most to 32767.
    partWidth = std::min<std::uint32_t>(partWidth, 0x7FFF);
    partHeight = std::min<std::uint32_t>(partHeight, 0x7FFF);
    if (partWidth == 0 || partHeight == 0) return;
    // Rounds a row up to 4 bytes: 5 pixels take 15 bytes and get a stride of 16. The padding stays
    // zero from the vector's construction.
    const std::size_t stride = (std::size_t{3} * partWidth + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> bits(stride * partHeight);
    for (std::uint32_t r = 0; r < partHeight; ++r) {
        const std::uint8_t* in = rgb.data() + (std::size_t{fromY + r} * width + fromX) * 3;
        std::uint8_t* out = bits.data() + stride * (partHeight - 1 - r);  // bottom-up
        for (std::uint32_t c = 0; c < partWidth; ++c, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    const BITMAPINFO info = dibInfo(partWidth, partHeight, 24);
    // Clamped before the cast, since a column of 40000 would otherwise turn into -25536 in 16
    // bits.
    SetDIBitsToDevice(dc, static_cast<std::int16_t>(std::clamp<std::int32_t>(x, -0x7FFF, 0x7FFF)),
                      static_cast<std::int16_t>(std::clamp<std::int32_t>(y, -0x7FFF, 0x7FFF)),
                      static_cast<std::int16_t>(partWidth), static_cast<std::int16_t>(partHeight), 0, 0, 0,
                      static_cast<std::uint16_t>(partHeight), bits.data(), &info, 0);
}

std::string zoomRgb(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height,
                    std::uint32_t toWidth, std::uint32_t toHeight, std::vector<std::uint8_t>& out) {
    if (toWidth < 1 || toHeight < 1 || toWidth > MaxZoomWidth || toHeight > MaxZoomHeight)
        return "cannot zoom to " + std::to_string(toWidth) + " x " + std::to_string(toHeight);
    Session session;
    std::string problem;
    // The window has the picture's size and the display the larger of each dimension: 100 x 50
    // zoomed to 80 x 200 needs a display of 100 x 200.
    if (!session.open(24, {width, height}, {toWidth, toHeight}, problem)) return problem;
    // Has to come before zoomWindow, which is given the session and not `rgb`.
    drawRgb(session.dc(), 0, 0, rgb, width, height, 0, 0, width, height);
    return zoomWindow(session, 24, {width, height}, ZoomRequest{toWidth, toHeight, false}, out);
}

}  // namespace ostrel
