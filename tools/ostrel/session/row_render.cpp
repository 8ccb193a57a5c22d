/*
 * Shows a fully decoded picture on a session's window and gathers the results from there. Every
 * picture is written to the 8-bit memory image, 24-bit pixels as their nearest colour in a
 * 216-colour cube. The window is then painted from that image, except that 24-bit pictures on 16-
 * and 24-bit displays are drawn from their own rows. An empty colour table is what marks a picture
 * as 24-bit. The colours and the canvas work on the session, so it is opened first, and the
 * optional zoom comes last.
 */
#include "session/row_render.h"

#include "session/colour_setup.h"
#include "session/dib_info.h"
#include "session/render_session.h"
#include "session/zoom_window.h"

#include <win16/win16.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ostrel {
namespace {

// 24-bit pictures on palette displays: six levels of each primary.
constexpr int CubeLevels = 6;
// 255 / 5 = 51, which puts the levels at 0, 51, 102, 153, 204 and 255.
constexpr int CubeStep = 255 / (CubeLevels - 1);

// Red varies slowest and blue fastest, so levels (r, g, b) sit at entry 36r + 6g + b. cubeIndex
// computes the same position, and the two must change together.
ColourTable cubeColours() {
    ColourTable cube;
    for (int r = 0; r < CubeLevels; ++r)
        for (int g = 0; g < CubeLevels; ++g)
            for (int b = 0; b < CubeLevels; ++b)
                cube.push_back({static_cast<std::uint8_t>(r * CubeStep), static_cast<std::uint8_t>(g * CubeStep),
                                static_cast<std::uint8_t>(b * CubeStep)});
    return cube;
}

// The nearest cube colour: the levels are evenly spaced, so the nearest level
// of each primary gives the nearest colour.
std::uint8_t cubeIndex(const std::uint8_t* rgb) {
    // Adding half a step rounds to the nearest level: 25 gives 50 / 51 = 0 and 26 gives 51 / 51 =
    // 1. For the colour (255, 128, 0) the levels are 5, 3 and 0, and the index is (5 * 6 + 3) * 6
    // + 0 = 198. The highest index is 215, so it fits a byte.
    auto level = [](std::uint8_t c) { return (c + CubeStep / 2) / CubeStep; };
    return static_cast<std::uint8_t>((level(rgb[0]) * CubeLevels + level(rgb[1])) * CubeLevels + level(rgb[2]));
}

bool trueColourWindow(int depth) { return depth == 24 || depth == 16; }

// Draws 24-bit rows straight onto the window, one bottom-up line each.
void drawTrueColour(const Session& session, const DecodedRows& rows) {
    const std::span<const std::uint8_t> rgb = rows.pixels;
    const BITMAPINFO info = dibInfo(rows.width, 1, 24);
    // One buffer serves all rows; the loop writes only the first 3 * width bytes, so the padding
    // remains zero.
    std::vector<std::uint8_t> line((std::size_t{3} * rows.width + 3) & ~std::size_t{3}, 0);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        const std::uint8_t* src = rgb.data() + std::size_t{3} * rows.width * y;
        for (std::uint32_t x = 0; x < rows.width; ++x) {
            line[3 * x] = src[3 * x + 2];
            line[3 * x + 1] = src[3 * x + 1];
            line[3 * x + 2] = src[3 * x];
        }
        // The bitmap is a single line high, so bottom-up order plays no part and row y goes to
        // window line y.
        SetDIBitsToDevice(session.dc(), 0, static_cast<std::int16_t>(y), static_cast<std::int16_t>(rows.width), 1, 0, 0,
                          0, 1, line.data(), &info, DIB_RGB_COLORS);
    }
}

// 24-bit rows as a bitmap of the viewer's layout: a 40-byte header, then
// blue, green, red rows bottom-up, each padded to 4 bytes.

}  // namespace

// Needs three bytes for each of width x height pixels in `rows.pixels` and does not test for them;
// renderRows does so before its call. The buffer starts zeroed, which leaves the compression field
// at 0 (uncompressed) and the row padding clear.
std::vector<std::uint8_t> trueColourDibOf(const DecodedRows& rows) {
    const std::size_t stride = (std::size_t{3} * rows.width + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> dib(40 + stride * rows.height, 0);
    // Stores a value low byte first whatever the host's byte order, so 24 in two bytes becomes 24,
    // 0.
    auto put = [&dib](std::size_t at, std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) dib[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put(0, 40, 4);
    put(4, rows.width, 4);
    put(8, rows.height, 4);
    put(12, 1, 2);
    put(14, 24, 2);
    put(20, static_cast<std::uint32_t>(stride * rows.height), 4);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        const std::uint8_t* src = rows.pixels.data() + std::size_t{3} * rows.width * y;
        // The top row goes to the last stride: with two rows, y = 0 starts at 40 + stride and y =
        // 1 at 40.
        std::uint8_t* to = dib.data() + 40 + stride * (rows.height - 1 - y);
        // Four bytes a pixel where the row goes on (the fourth is the next
        // pixel's, stored again by it), the last pixel's three alone.
        std::uint32_t x = 0;
        // Stops one pixel early because a four-byte read at the last pixel of the last row would
        // run past the picture. x must ascend, so that each store replaces the extra byte left by
        // the one before.
        for (; x + 1 < rows.width; ++x) {
            std::uint32_t rgb;
            std::memcpy(&rgb, src + 3 * x, 4);
            // Swaps red and blue in a word loaded on a little-endian host: bytes 10 20 30 load as
            // 0x..302010, become 0x..102030 and are stored as 30 20 10.
            const std::uint32_t bgr = (rgb & 0xFF000000u) | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu) | (rgb & 0xFFu) << 16;
            std::memcpy(to + 3 * x, &bgr, 4);
        }
        for (; x < rows.width; ++x) {
            to[3 * x] = src[3 * x + 2];
            to[3 * x + 1] = src[3 * x + 1];
            to[3 * x + 2] = src[3 * x];
        }
    }
    return dib;
}

RenderOutcome renderRows(const DecodedRows& rows, const RenderOptions& options, std::vector<std::string> damage,
                         const DisplayReady& displayReady, const std::optional<ZoomRequest>& zoom) {
    RenderOutcome outcome;
    const bool trueColour = rows.colours.empty();
    const std::size_t pixelBytes = trueColour ? 3 : 1;
    // The loops below, drawTrueColour and trueColourDibOf index the pixels without further tests
    // and rely on this one.
    if (rows.pixels.size() < pixelBytes * rows.width * rows.height) {
        outcome.error = "the picture's pixels are missing";
        return outcome;
    }
    const Extent canvas{rows.width, rows.height};
    Extent display = canvas;
    // The display must hold both sizes, so each dimension takes the larger; the window keeps the
    // picture's own size.
    if (zoom) display = {std::max(canvas.width, zoom->width), std::max(canvas.height, zoom->height)};
    Win16ResetKeyboard();
    Session session;
    if (!session.open(displayBits(options.depth), canvas, display, outcome.error)) return outcome;
    ColourSetup colours(options.depth, session.dc(), session.display());
    Canvas painter(session, colours, canvas);
    colours.load(trueColour ? cubeColours() : rows.colours, static_cast<std::int32_t>(rows.width));
    // Called before anything is drawn, so that a callback such as ShownWindow's can put the
    // display on the desktop and set the pace while it is still blank.
    if (displayReady) displayReady(session.display());

    for (std::uint32_t y = 0; y < rows.height; ++y) {
        // Filled for 24-bit pictures on true-colour windows as well, because takePicture returns
        // the memory image along with the window's pixels.
        std::uint8_t* row = painter.row(y);
        if (trueColour) {
            const std::uint8_t* src = rows.pixels.data() + std::size_t{3} * rows.width * y;
            for (std::uint32_t x = 0; x < rows.width; ++x) row[x] = colours.storedValue(cubeIndex(src + 3 * x));
        } else {
            const std::uint8_t* src = rows.pixels.data() + std::size_t{rows.width} * y;
            for (std::uint32_t x = 0; x < rows.width; ++x) row[x] = colours.storedValue(src[x]);
        }
    }
    if (trueColour && trueColourWindow(options.depth))
        drawTrueColour(session, rows);
    else
        painter.repaint(0, 0, rows.width, rows.height, 0);
    painter.writeHead();

    Picture picture;
    picture.damage = std::move(damage);
    if (trueColour) picture.trueColourDib = trueColourDibOf(rows);
    // The picture at full colour: these pixels are all opaque.
    const std::size_t count = std::size_t{rows.width} * rows.height;
    if (rows.pixels.size() >= (trueColour ? 3 : 1) * count) {
        picture.pictureRgba.reserve(4 * count);
        // Colours come from the decoded pixels and the picture's own table, not from the stored
        // values, so this copy is the same at every display depth.
        for (std::size_t i = 0; i < count; ++i) {
            Rgb c;
            if (trueColour)
                c = {rows.pixels[3 * i], rows.pixels[3 * i + 1], rows.pixels[3 * i + 2]};
            else if (rows.pixels[i] < rows.colours.size())
                c = rows.colours[rows.pixels[i]];
            picture.pictureRgba.insert(picture.pictureRgba.end(), {c.red, c.green, c.blue, 255});
        }
    }
    outcome.error = painter.takePicture(canvas, picture);
    if (!outcome.error.empty()) return outcome;
    if (zoom) {
        outcome.error = zoomWindow(session, options.depth, canvas, *zoom, picture.zoomRgb);
        if (!outcome.error.empty()) return outcome;
    }
    // Reached only when the window was read and any zoom succeeded; the earlier returns carry an
    // error and no picture.
    outcome.picture = std::move(picture);
    return outcome;
}

}  // namespace ostrel
