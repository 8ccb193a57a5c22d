// Displays and the windows on them: creation, colours, snapshots.
#include <algorithm>
#include <cstring>
#include <new>

#include "gdi/objects.h"
#include "gdi/pixels.h"
#include "screen_pace.h"

using namespace win16::gdi;

namespace win16::gdi {

// Works lazily: code that changes the system palette, such as RealizePalette, only sets
// nearestStale, and the rebuild waits for the next look-up. Several changes in a row therefore
// cost one rebuild.
void refreshNearest(Display& d) {
    if (!d.nearestStale) return;
    uint8_t slots[256];
    Rgb colours[256];
    int n = 0;
    // A 4-bit display has sixteen fixed colours, so its candidates never come from d.system.
    if (d.bpp == 4) {
        for (int i = 0; i < 16; ++i, ++n) {
            slots[n] = static_cast<uint8_t>(i);
            colours[n] = kVgaColours[i];
        }
    } else {
        // Free slots may be handed out at any time and reserved ones are
        // animated, so colours are matched only to slots held for good.
        for (int i = 0; i < 256; ++i) {
            if (d.use[i] != SlotUse::Static && d.use[i] != SlotUse::Used) continue;
            slots[n] = static_cast<uint8_t>(i);
            // slots and colours are packed side by side, so a position is not a slot number: with
            // slots 0 to 9 and 246 to 255 held and the rest free, position 10 carries slot 246.
            colours[n++] = Rgb{d.system[i].peRed, d.system[i].peGreen, d.system[i].peBlue};
        }
    }
    d.nearest.setCandidates(slots, colours, n);
    // Cleared last, so if setCandidates throws, the search still counts as stale and the next call
    // tries again.
    d.nearestStale = false;
}

// For 24 bits the value has red on top, so red 0x12, green 0x34, blue 0x56 gives 0x123456, which
// stored lowest byte first puts blue first in memory. On palette displays the result is a slot
// index, valid only until the system palette changes.
uint32_t devicePixel(Display& d, uint8_t r, uint8_t g, uint8_t b) {
    switch (d.bpp) {
        case 24: return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
        case 16: return pack565(r, g, b);
        default: refreshNearest(d); return d.nearest.find(r, g, b);
    }
}

}  // namespace win16::gdi

namespace {

// The way back from devicePixel. On an 8-bit display the index is looked up in the present system
// palette, so pixels drawn earlier change colour with it. Here v must be below 256, as only the
// 4-bit case masks it.
Rgb pixelColour(const Display& d, uint32_t v) {
    switch (d.bpp) {
        case 4: return kVgaColours[v & 15];
        case 8: return Rgb{d.system[v].peRed, d.system[v].peGreen, d.system[v].peBlue};
        case 16: return expand565(static_cast<uint16_t>(v));
        default: return Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    }
}

uint16_t newDisplay(int16_t bitsPerPixel, int16_t width, int16_t height) {
    if (bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24) return 0;
    if (width <= 0 || height <= 0) return 0;
    // Rows are padded to 16 bits: 5 pixels of 4 bits are 20 bits, which take 4 bytes.
    const uint64_t stride = ddbRowBytes(width, bitsPerPixel);
    if (stride * static_cast<uint64_t>(height) > kMaxSurfaceBytes) return 0;

    std::lock_guard<std::mutex> hold(gdiLock());
    stock();
    auto* d = new (std::nothrow) Display();
    if (d == nullptr) return 0;
    d->bpp = bitsPerPixel;
    d->width = width;
    d->height = height;
    d->stride = static_cast<int32_t>(stride);
    try {
        d->pixels.assign(stride * static_cast<uint64_t>(height), 0);
    } catch (const std::bad_alloc&) {
        // Until handles().add takes it over, the display belongs to this function, so each failure
        // path deletes it.
        delete d;
        return 0;
    }
    for (int i = 0; i < 256; ++i) {
        if (isStaticSlot(i)) {
            const Rgb c = staticColour(i);
            d->system[i] = PALETTEENTRY{c.r, c.g, c.b, 0};
            d->use[i] = SlotUse::Static;
        } else {
            d->system[i] = PALETTEENTRY{0, 0, 0, 0};
            d->use[i] = SlotUse::Free;
        }
    }
    // The nearest-colour cache of a palette display is made now, so that
    // no drawing call has to allocate it.
    if (bitsPerPixel <= 8) {
        try {
            refreshNearest(*d);
        } catch (const std::bad_alloc&) {
            delete d;
            return 0;
        }
    }
    // When the table is full, add deletes the display itself and returns 0, so nothing is left to
    // clean up here.
    return handles().add(Kind::Display, d);
}

}  // namespace

extern "C" {

uint16_t Win16CreateDisplay(int16_t bitsPerPixel, int16_t width, int16_t height) {
    const uint16_t display = newDisplay(bitsPerPixel, width, height);
    // Called once newDisplay has released the GDI lock, which is not recursive, and only for a
    // display that was really made.
    if (display != 0) win16::screen::displayCreated(display);
    return display;
}

void Win16DestroyDisplay(uint16_t display) {
    win16::screen::displayGoing(display);  // the desktop window takes its last picture first
    std::lock_guard<std::mutex> hold(gdiLock());
    HandleTable& t = handles();
    // HandleTable::remove frees objects of any kind, so without this check the handle of a window
    // or palette would destroy that object.
    if (t.get<Display>(display) == nullptr) return;
    t.forEach<Window>([&](uint16_t h, Window* w) {
        if (w->display == display) destroyWindowAndContexts(h);
    });
    // Catches the contexts that hang on no window, such as memory contexts made for this display.
    t.forEach<DeviceContext>([&](uint16_t h, DeviceContext* dc) {
        if (dc->display == display) freeContext(h);
    });
    // Palettes outlive the display. A record left behind could match a later display that gets the
    // same handle and reaches the same epoch, and RealizePalette would then skip placing the
    // colours.
    t.forEach<Palette>([&](uint16_t, Palette* p) {
        std::erase_if(p->realized, [&](const Palette::Realized& r) { return r.display == display; });
    });
    // Goes last, so that the handle still resolves while the windows and contexts are being freed.
    t.remove(display);
}

int16_t Win16DisplayBits(uint16_t display) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Display* d = handles().get<Display>(display);
    return d == nullptr ? 0 : static_cast<int16_t>(d->bpp);
}

// out256 needs room for 256 entries. Free slots are copied too and may still show an earlier
// palette's colours, since RealizePalette resets only their use.
int Win16GetSystemPalette(uint16_t display, PALETTEENTRY* out256) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Display* d = handles().get<Display>(display);
    if (d == nullptr || d->bpp != 8 || out256 == nullptr) return 0;
    std::memcpy(out256, d->system, sizeof d->system);
    return 1;
}

// SetDIBitsToDevice counts a valid call on a window even when clipping leaves nothing to draw.
uint32_t Win16DrawCount(uint16_t display) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Display* d = handles().get<Display>(display);
    return d == nullptr ? 0 : d->drawCalls;
}

HWND Win16CreateWindow(uint16_t display, int16_t x, int16_t y, int16_t width, int16_t height) {
    std::lock_guard<std::mutex> hold(gdiLock());
    // An empty window is allowed, and so is one partly or wholly off the display: filling and
    // snapshots clip to the display's bounds.
    if (handles().get<Display>(display) == nullptr || width < 0 || height < 0) return 0;
    auto* w = new Window();
    w->display = display;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    return handles().add(Kind::Window, w);
}

void Win16DestroyWindow(HWND wnd) {
    std::lock_guard<std::mutex> hold(gdiLock());
    destroyWindowAndContexts(wnd);
}

int Win16WindowSize(HWND wnd, int16_t* width, int16_t* height) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Window* w = handles().get<Window>(wnd);
    if (w == nullptr) return 0;
    if (width != nullptr) *width = static_cast<int16_t>(w->width);
    if (height != nullptr) *height = static_cast<int16_t>(w->height);
    return 1;
}

// Writes red, green, blue per pixel, top row first and without row padding, so a 100 x 50 window
// needs 15000 bytes. Too small a buffer returns 0 and is left untouched.
int Win16SnapshotWindow(HWND wnd, uint8_t* rgb, uint32_t capacity) {
    std::lock_guard<std::mutex> hold(gdiLock());
    HandleTable& t = handles();
    Window* w = t.get<Window>(wnd);
    if (w == nullptr || rgb == nullptr) return 0;
    Display* d = t.get<Display>(w->display);
    if (d == nullptr) return 0;
    const uint64_t need = 3ull * static_cast<uint64_t>(w->width) * static_cast<uint64_t>(w->height);
    if (need > capacity) return 0;
    const Rect vis = intersect(Rect{w->x, w->y, w->x + w->width, w->y + w->height}, Rect{0, 0, d->width, d->height});
    // Parts of the client area off the display read as black.
    if (vis.left != w->x || vis.top != w->y || vis.right - vis.left != w->width || vis.bottom - vis.top != w->height)
        std::memset(rgb, 0, need);
    for (int32_t y = vis.top; y < vis.bottom; ++y) {
        const uint8_t* row = d->pixels.data() + static_cast<size_t>(y) * d->stride;
        // Offsets count from the window's corner, not the display's: for a window 4 wide at x =
        // -2, y = 0, display row 1 starts at 3 * (1 * 4 + 2) = 18, past the two black pixels.
        uint8_t* out = rgb + 3 * (static_cast<size_t>(y - w->y) * w->width + (vis.left - w->x));
        if (d->bpp == 24) {
            // Blue, green, red in the display; the same bytes turned round.
            const uint8_t* p = row + 3 * static_cast<size_t>(vis.left);
            for (int32_t x = vis.left; x < vis.right; ++x, out += 3, p += 3) {
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            }
            continue;
        }
        for (int32_t x = vis.left; x < vis.right; ++x, out += 3) {
            const Rgb c = pixelColour(*d, readPixel(row, x, d->bpp));
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
        }
    }
    return 1;
}

int Win16FillWindow(HWND wnd, uint8_t red, uint8_t green, uint8_t blue) {
    // noteDrawn has to run under a DrawingCall, so a plain lock_guard would not do here.
    const DrawingCall hold;
    HandleTable& t = handles();
    Window* w = t.get<Window>(wnd);
    if (w == nullptr) return 0;
    Display* d = t.get<Display>(w->display);
    if (d == nullptr) return 0;
    // Converted once for the whole fill. On a palette display this may first rebuild the
    // nearest-colour search.
    const uint32_t v = devicePixel(*d, red, green, blue);
    const Rect vis = intersect(Rect{w->x, w->y, w->x + w->width, w->y + w->height}, Rect{0, 0, d->width, d->height});
    for (int32_t y = vis.top; y < vis.bottom; ++y) {
        uint8_t* row = d->pixels.data() + static_cast<size_t>(y) * d->stride;
        for (int32_t x = vis.left; x < vis.right; ++x) writePixel(row, x, d->bpp, v);
    }
    // vis is already clipped to the display, as noteDrawn requires. For a window wholly outside,
    // intersect returns zeros and the range is empty.
    noteDrawn(*d, vis.top, vis.bottom);
    return 1;
}

}  // extern "C"
