/*
 * Keeps the 8-bit memory image and the window in step: the head and pixels are written in the
 * session's memory, and repaint sends a rectangle of them to the window. Taking the picture reads
 * both back, cut to the shown size.
 */
#include "session/render_session.h"

#include "session/dib_info.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace ostrel {

void Canvas::fill(std::uint8_t value) {
    std::memset(s_.host() + PackedDibHeadBytes, value, std::size_t{s_.stride()} * canvas_.height);
}

// The colours are copied as they are now; a later change reaches the head only through another
// call.
void Canvas::writeHead() {
    auto head = packedDibHead(canvas_.width, canvas_.height, colours_.shownColours());
    std::memcpy(s_.host(), head.data(), head.size());
}

void Canvas::repaint(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, std::uint32_t phaseX) {
    if (w == 0) return;
    std::vector<std::uint8_t> line(dibStride(w) + 4, 0);
    bool sixteen = isSixteenColourDepth(colours_.depth());
    BITMAPINFO info = dibInfo(w, 1, sixteen ? 4 : 8);
    if (sixteen) {
        info.bmiHeader.biClrUsed = 16;
        for (int i = 0; i < 16; ++i) {
            const Rgb& c = vgaColours()[i];
            info.bmiColors[i] = {c.blue, c.green, c.red, 0};
        }
    } else {
        info.bmiHeader.biClrUsed = 256;
        for (int i = 0; i < 256; ++i) {
            const Rgb& c = colours_.shownColours()[i];
            info.bmiColors[i] = {c.blue, c.green, c.red, 0};
        }
    }
    // Rows past the canvas are dropped but columns are not, so x0 + w must stay within a row.
    for (std::uint32_t y = y0; y < y0 + h && y < canvas_.height; ++y) {
        const std::uint8_t* src = row(y) + x0;
        if (sixteen) {
            // Pixels are merged in with OR below, so what the previous row left must be cleared.
            std::fill(line.begin(), line.end(), 0);
            for (std::uint32_t i = 0; i < w; ++i) {
                auto column = static_cast<int>(x0 + i - phaseX);
                std::uint8_t v = colours_.vgaIndex(src[i], static_cast<int>(y), column);
                // Two pixels share a byte, the even one in the high half: indices 3 and 12 give
                // 0x3C.
                line[i / 2] |= (i & 1) ? v : static_cast<std::uint8_t>(v << 4);
            }
        } else {
            std::memcpy(line.data(), src, w);
        }
        SetDIBitsToDevice(s_.dc(), static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y),
                          static_cast<std::int16_t>(w), 1, 0, 0, 0, 1, line.data(), &info, DIB_RGB_COLORS);
    }
}


// The shown size must not exceed the canvas, as rows are only ever moved forwards.
std::string Canvas::takePicture(const Extent& shown, Picture& picture) const {
    picture.width = shown.width;
    picture.height = shown.height;
    std::vector<std::uint8_t> rgb(std::size_t{3} * canvas_.width * canvas_.height);
    if (!Win16SnapshotWindow(s_.window(), rgb.data(), static_cast<std::uint32_t>(rgb.size())))
        return "cannot read the window's pixels";
    // Rows are cut to the shown width in place (each moves towards the
    // front), and the rows below the shown height dropped.
    if (shown.width != canvas_.width)
        for (std::uint32_t y = 1; y < shown.height; ++y)
            std::memmove(rgb.data() + std::size_t{3} * shown.width * y, rgb.data() + std::size_t{3} * canvas_.width * y,
                         std::size_t{3} * shown.width);
    // Must follow the moves, which read beyond the new end: with a canvas 10 wide and 8 shown, row
    // 1 goes from byte 30 to byte 24.
    rgb.resize(std::size_t{3} * shown.width * shown.height);
    picture.windowRgb = std::move(rgb);
    picture.memoryImage = cropPackedDib({s_.host(), s_.memoryBytes()}, canvas_.width, canvas_.height, shown.width,
                                        shown.height, colours_.shownColours());
    return {};
}

}  // namespace ostrel
