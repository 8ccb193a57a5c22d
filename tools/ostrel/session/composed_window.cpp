#include "session/composed_window.h"

#include "session/dib_info.h"

#include <win16/win16.h>

#include <algorithm>
#include <cstring>

namespace ostrel {

void ComposedWindow::tableLoaded(std::uint32_t tableId) {
    loadedId_ = tableId;
    const ColourSetup& colours = painter_.colours();
    // At 256 colours memory values are slots of the system palette; else
    // entries of the table, which the window shows as they are (or dithered).
    values_ = colours.depth() == 8 ? colours.shownColours() : colours.loadedTable();
    usable_.fill(colours.depth() != 8);
    if (colours.depth() == 8) {
        // Only the static slots and those the table's colours hold are the
        // display's for good; a free slot may still show an old colour, which
        // the display does not match to.
        for (int s = 0; s < 256; ++s) usable_[s] = s < 10 || s > 245;
        for (int i = 0; i < 256; ++i) usable_[colours.storedValue(static_cast<std::uint8_t>(i))] = true;
    }
    nearest_.clear();
}

std::uint8_t ComposedWindow::nearest(const Rgba& c) {
    const std::uint32_t key = std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
    if (auto found = nearest_.find(key); found != nearest_.end()) return found->second;
    long best = -1;
    int bestValue = 0;
    // The first of equally near values, as the slots of the palette are found.
    for (int v = 0; v < 256 && best != 0; ++v) {
        if (!usable_[v]) continue;
        const long dr = c.red - values_[v].red, dg = c.green - values_[v].green, db = c.blue - values_[v].blue;
        const long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best) {
            best = d;
            bestValue = v;
        }
    }
    const auto value = static_cast<std::uint8_t>(bestValue);
    nearest_.emplace(key, value);
    return value;
}

void ComposedWindow::writeMemory(const CanvasRect& rect) {
    const bool indicesShown = painter_.colours().depth() != 8;
    const std::uint32_t loaded = loadedId_;
    const std::size_t width = compositor_.width();
    const Rgba* const pixels = compositor_.pixels().data();
    const std::uint8_t* const indices = compositor_.indices().data();
    const std::uint32_t* const tables = compositor_.tables().data();
    for (std::uint32_t y = rect.top; y < rect.top + rect.height; ++y) {
        std::uint8_t* row = painter_.row(y);
        const std::size_t at = width * y;
        // Where the loaded table gave an opaque pixel, its index is the
        // value; the rest are matched to what the display holds.
        for (std::uint32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const Rgba& pixel = pixels[at + x];
            row[x] = indicesShown && pixel.alpha && tables[at + x] == loaded
                         ? indices[at + x]
                         : nearest(shownPixel(pixel, backdrop_, x, y));
        }
    }
}

void ComposedWindow::drawTrueColour(const CanvasRect& rect) {
    const BITMAPINFO info = dibInfo(rect.width, 1, 24);
    // One byte more than the row: each pixel is stored as four bytes, the
    // fourth overwritten by the next.
    std::vector<std::uint8_t> line(((std::size_t{3} * rect.width + 3) & ~std::size_t{3}) + 1, 0);
    const std::span<const Rgba> pixels = compositor_.pixels();
    for (std::uint32_t y = rect.top; y < rect.top + rect.height; ++y) {
        const Rgba* from = pixels.data() + std::size_t{compositor_.width()} * y + rect.left;
        std::uint8_t* to = line.data();
        for (std::uint32_t i = 0; i < rect.width; ++i, to += 3) {
            const Rgba c = from[i].alpha ? from[i] : backdrop_.at(rect.left + i, y);
            const std::uint32_t bgr = std::uint32_t{c.blue} | std::uint32_t{c.green} << 8 | std::uint32_t{c.red} << 16;
            std::memcpy(to, &bgr, 4);
        }
        SetDIBitsToDevice(painter_.session().dc(), static_cast<std::int16_t>(rect.left), static_cast<std::int16_t>(y),
                          static_cast<std::int16_t>(rect.width), 1, 0, 0, 0, 1, line.data(), &info, DIB_RGB_COLORS);
    }
}

void ComposedWindow::show(const CanvasRect& rect) {
    if (rect.empty()) return;
    const int depth = painter_.colours().depth();
    if (depth == 24 || depth == 16) {
        drawTrueColour(rect);
        return;
    }
    writeMemory(rect);
    // Dither phases count from the canvas's first column, so that the
    // pattern runs on across frames.
    painter_.repaint(rect.left, rect.top, rect.width, rect.height, 0);
}

void ComposedWindow::finish() { writeMemory({0, 0, compositor_.width(), compositor_.height()}); }

}  // namespace ostrel
