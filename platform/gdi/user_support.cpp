/*
 * Moves window areas and paints straight into display or bitmap memory. Each public function takes
 * gdiLock itself, so none may be called with it held, then looks up its handle and works on the
 * result. The two fills share fillSurface, which takes no lock and relies on its caller's.
 * Painting that lands on the display is reported through noteDrawn, while painting in a memory
 * context is not.
 */
#include "gdi/user_support.h"

#include "gdi/pixels.h"

namespace win16::gdi {
namespace {

// onScreen: the surface is the display's own (its changed rows are noted
// for a desktop screen that follows it).
void fillSurface(Surface& s, const Rect& area, uint32_t pixel, bool onScreen) {
    // Clipping once up front keeps every row and column inside the surface, so the loops need no
    // test per pixel.
    const Rect r = intersect(area, s.clip);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* row = s.data + static_cast<size_t>(y) * s.stride;
        for (int32_t x = r.left; x < r.right; ++x) writePixel(row, x, s.bpp, pixel);
    }
    if (onScreen) noteDrawn(*s.display, r.top, r.bottom);
}

}  // namespace

// For an unknown display, width and height are left untouched.
bool displaySize(uint16_t display, int32_t& width, int32_t& height) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Display* d = handles().get<Display>(display);
    if (d == nullptr) return false;
    width = d->width;
    height = d->height;
    return true;
}

void setWindowArea(uint16_t hwnd, const Rect& client, bool visible) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Window* w = handles().get<Window>(hwnd);
    if (w == nullptr) return;
    w->x = client.left;
    w->y = client.top;
    // A reversed rectangle gives size 0, not a negative one: left 50 and right 40 make width 0.
    w->width = client.right > client.left ? client.right - client.left : 0;
    w->height = client.bottom > client.top ? client.bottom - client.top : 0;
    w->visible = visible;
}

void fillDisplay(uint16_t display, const Rect& area, Rgb colour) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Display* d = handles().get<Display>(display);
    if (d == nullptr) return;
    Surface s;
    s.data = d->pixels.data();
    s.stride = d->stride;
    s.bpp = d->bpp;
    // The clip is the whole display, so this paints over any window there. The area is already in
    // display coordinates and no origin is added.
    s.clip = Rect{0, 0, d->width, d->height};
    s.display = d;
    fillSurface(s, area, devicePixel(*d, colour.r, colour.g, colour.b), true);
}

bool fillContext(uint16_t hdc, const Rect& area, uint16_t brush) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Surface s;
    const Brush* b = handles().get<Brush>(brush);
    if (b == nullptr || !surfaceOf(hdc, s)) return false;
    // Tested after both handles, so a hollow brush still fails on an unknown context.
    if (b->hollow) return true;
    // Logical to surface coordinates: with the origin at (100, 50), the area 0, 0, 20, 10 becomes
    // 100, 50, 120, 60.
    const Rect r{area.left + s.originX, area.top + s.originY, area.right + s.originX, area.bottom + s.originY};
    fillSurface(s, r, devicePixel(*s.display, b->colour.r, b->colour.g, b->colour.b), !contextOf(hdc)->memory);
    return true;
}

// Both arrays hold width x height entries, top row first, without padding between rows.
bool paintPixels(uint16_t hdc, int32_t x, int32_t y, int32_t width, int32_t height, const Rgb* colours,
                 const uint8_t* opaque) {
    if (colours == nullptr || opaque == nullptr || width <= 0 || height <= 0) return false;
    std::lock_guard<std::mutex> hold(gdiLock());
    Surface s;
    if (!surfaceOf(hdc, s)) return false;
    const int64_t left = static_cast<int64_t>(s.originX) + x, top = static_cast<int64_t>(s.originY) + y;
    for (int32_t j = 0; j < height; ++j) {
        const int64_t by = top + j;
        if (by < s.clip.top || by >= s.clip.bottom) continue;
        uint8_t* row = s.data + static_cast<size_t>(by) * s.stride;
        for (int32_t i = 0; i < width; ++i) {
            const int64_t bx = left + i;
            // The index counts in the unclipped rectangle, so cutting off an edge does not shift
            // the picture: with width 4, row 2, column 1 is entry 9.
            const size_t k = static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i);
            if (bx < s.clip.left || bx >= s.clip.right || opaque[k] == 0) continue;
            // The colour is converted only for pixels that passed the clip and the mask.
            writePixel(row, static_cast<int32_t>(bx), s.bpp,
                       devicePixel(*s.display, colours[k].r, colours[k].g, colours[k].b));
        }
    }
    if (!contextOf(hdc)->memory) noteDrawn(*s.display, static_cast<int32_t>(top), static_cast<int32_t>(top + height));
    return true;
}

}  // namespace win16::gdi
