// Device contexts of windows and of memory, what is selected into them, and
// their device capabilities.
#include "gdi/objects.h"

using namespace win16::gdi;

namespace win16::gdi {

DeviceContext* contextOf(uint16_t hdc) { return handles().get<DeviceContext>(hdc); }

// Resolves a context to the pixels it draws on. The pointers lead into the display's or bitmap's
// own storage, so the caller keeps the GDI lock while using them. On failure `out` is left
// untouched.
bool surfaceOf(uint16_t hdc, Surface& out) {
    HandleTable& t = handles();
    DeviceContext* dc = t.get<DeviceContext>(hdc);
    if (dc == nullptr) return false;
    Display* d = t.get<Display>(dc->display);
    if (d == nullptr) return false;
    if (!dc->memory) {
        Window* w = t.get<Window>(dc->window);
        if (w == nullptr) return false;
        out.data = d->pixels.data();
        out.stride = d->stride;
        out.bpp = d->bpp;
        out.originX = w->x;
        out.originY = w->y;
        // The origin stays at the window's corner even off screen, and only the clip is cut: a
        // window at x = -10, 50 wide, keeps origin -10 and clips to columns 0 to 40.
        out.clip = intersect(Rect{w->x, w->y, w->x + w->width, w->y + w->height}, Rect{0, 0, d->width, d->height});
        // A hidden window is still a valid surface with an empty clip, so drawing on it succeeds
        // and changes nothing.
        if (!w->visible) out.clip = Rect{};
    } else {
        Bitmap* bm = t.get<Bitmap>(dc->bitmap);
        if (bm == nullptr) return false;
        out.data = bm->bits.data();
        out.stride = bm->rowBytes;
        // The depth is the selected bitmap's, which may be 1 on a deeper display.
        out.bpp = bm->bpp;
        out.originX = out.originY = 0;
        out.clip = Rect{0, 0, bm->width, bm->height};
    }
    out.display = d;
    return true;
}

// Selections are given back while the context still exists, as they are found through its fields.
// Without this a bitmap would keep naming a dead handle and a palette would count a selection too
// many.
void freeContext(uint16_t hdc) {
    HandleTable& t = handles();
    DeviceContext* dc = t.get<DeviceContext>(hdc);
    if (dc == nullptr) return;
    if (Bitmap* bm = t.get<Bitmap>(dc->bitmap); bm != nullptr && bm->selectedInto == hdc) bm->selectedInto = 0;
    if (Palette* pal = t.get<Palette>(dc->palette); pal != nullptr && pal->selections > 0) --pal->selections;
    t.remove(hdc);
}

void destroyWindowAndContexts(uint16_t hwnd) {
    HandleTable& t = handles();
    if (t.get<Window>(hwnd) == nullptr) return;
    // Memory contexts survive, being tied to the display and not to the window. Entries are
    // removed during the walk, so forEach has to allow that.
    t.forEach<DeviceContext>([&](uint16_t h, DeviceContext* dc) {
        if (!dc->memory && dc->window == hwnd) freeContext(h);
    });
    t.remove(hwnd);
}

}  // namespace win16::gdi

namespace {

// The caller holds the GDI lock. A window context has no bitmap, since it draws on the display's
// own pixels.
uint16_t newContext(bool memory, uint16_t display, uint16_t window) {
    const Stock& s = stock();
    auto* dc = new DeviceContext();
    dc->memory = memory;
    dc->display = display;
    dc->window = window;
    dc->bitmap = memory ? s.defaultBitmap : 0;
    dc->palette = s.defaultPalette;
    dc->brush = s.brushes[WHITE_BRUSH];
    return handles().add(Kind::DC, dc);
}

}  // namespace

extern "C" {

// Makes a new context at each call, even for the same window, so each needs its own ReleaseDC.
HDC GetDC(HWND wnd) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Window* w = handles().get<Window>(wnd);
    if (w == nullptr) return 0;
    return newContext(false, w->display, wnd);
}

int16_t ReleaseDC(HWND wnd, HDC hdc) {
    std::lock_guard<std::mutex> hold(gdiLock());
    DeviceContext* dc = contextOf(hdc);
    if (dc == nullptr || dc->memory || dc->window != wnd || handles().get<Window>(wnd) == nullptr) return 0;
    freeContext(hdc);
    return 1;
}

// Takes only the display from the given context, which may itself be a memory context; the new one
// starts with the default selections.
HDC CreateCompatibleDC(HDC hdc) {
    std::lock_guard<std::mutex> hold(gdiLock());
    DeviceContext* dc = contextOf(hdc);
    if (dc == nullptr || handles().get<Display>(dc->display) == nullptr) return 0;
    return newContext(true, dc->display, 0);
}

BOOL16 DeleteDC(HDC hdc) {
    std::lock_guard<std::mutex> hold(gdiLock());
    DeviceContext* dc = contextOf(hdc);
    if (dc == nullptr || !dc->memory) return 0;  // window contexts go back through ReleaseDC
    freeContext(hdc);
    return 1;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    std::lock_guard<std::mutex> hold(gdiLock());
    HandleTable& t = handles();
    DeviceContext* dc = contextOf(hdc);
    if (dc == nullptr) return 0;
    if (Bitmap* bm = t.get<Bitmap>(obj)) {
        if (!dc->memory) return 0;
        const uint16_t previous = dc->bitmap;
        // Selecting the current bitmap again must succeed, and the ownership test below would
        // refuse it because its owner is this very context.
        if (previous == obj) return previous;
        // A bitmap that is not stock belongs to one context at a time. An owner handle that no
        // longer names a context does not count; stock bitmaps may be shared.
        if (!bm->stock && bm->selectedInto != 0 && contextOf(bm->selectedInto) != nullptr) return 0;
        Display* d = t.get<Display>(dc->display);
        // On an 8-bit display, bitmaps of 8 bits and 1 bit pass and one of 4 bits is refused.
        if (d == nullptr || (bm->bpp != d->bpp && bm->bpp != 1)) return 0;
        // Every refusal comes before this point, so a failed call leaves both bitmaps and the
        // context as they were.
        if (Bitmap* old = t.get<Bitmap>(previous); old != nullptr && old->selectedInto == hdc) old->selectedInto = 0;
        if (!bm->stock) bm->selectedInto = hdc;
        dc->bitmap = obj;
        return previous;
    }
    // Brushes record no owner, so one brush can be in several contexts at once.
    if (t.get<Brush>(obj) != nullptr) {
        const uint16_t previous = dc->brush;
        dc->brush = obj;
        return previous;
    }
    return 0;  // palettes go through SelectPalette; anything else is not selectable
}

// Describes the context's display, even for a memory context with a monochrome bitmap selected.
int16_t GetDeviceCaps(HDC hdc, int16_t index) {
    std::lock_guard<std::mutex> hold(gdiLock());
    DeviceContext* dc = contextOf(hdc);
    if (dc == nullptr) return 0;
    Display* d = handles().get<Display>(dc->display);
    if (d == nullptr) return 0;
    const bool palette = d->bpp == 8;
    switch (index) {
        case HORZRES: return static_cast<int16_t>(d->width);
        case VERTRES: return static_cast<int16_t>(d->height);
        case BITSPIXEL: return static_cast<int16_t>(d->bpp);
        case PLANES: return 1;
        // A palette display reports just its 20 static colours, not 256; 16 and 24 bits give -1.
        case NUMCOLORS: return d->bpp == 4 ? 16 : palette ? 20 : -1;
        case SIZEPALETTE: return palette ? 256 : 0;
        case NUMRESERVED: return palette ? 20 : 0;
        case RASTERCAPS:
            return static_cast<int16_t>(RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV |
                                        (palette ? RC_PALETTE : 0));
        default: return 0;
    }
}

}  // extern "C"
