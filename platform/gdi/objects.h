// The objects behind the handles, and the surface a device context draws on.
//
// Objects refer to each other by handle only, so deleting one never leaves
// another with a dangling pointer: a reference to a freed handle simply no
// longer resolves.
#pragma once

#include <win16/gdi.h>

#include <cstdint>
#include <vector>

#include "gdi/colours.h"
#include "gdi/handles.h"

namespace win16::gdi {

// Refuse surfaces beyond this many bytes, as much as the largest global
// memory block (8192 selectors of 64 KB, 512 MiB): enough for a zoom of an
// 8192 x 8192 picture beside its window, while hostile sizes still cannot
// exhaust memory.
constexpr uint64_t kMaxSurfaceBytes = uint64_t{8192} << 16;

// Bytes per row of a device-dependent bitmap or display: padded to a word.
inline uint64_t ddbRowBytes(int64_t width, int bpp) {
    return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bpp) + 15) / 16) * 2;
}

enum class SlotUse : uint8_t {
    Free,
    Static,
    Used,
    Reserved
};

struct Display final : Object {
    static constexpr Kind kKind = Kind::Display;
    int bpp = 0;
    int32_t width = 0, height = 0;
    int32_t stride = 0;
    std::vector<uint8_t> pixels;

    // 8-bit displays: the system palette and who holds each slot.
    PALETTEENTRY system[256]{};
    SlotUse use[256]{};
    uint32_t resetEpoch = 0;     // bumped when a foreground palette takes the free slots
    uint16_t foreground = 0;     // palette that took them last
    bool nearestStale = true;    // the system palette changed since the last look-up
    NearestColour nearest;       // 4- and 8-bit displays
    uint32_t colourVersion = 0;  // bumped whenever the system palette changes

    // The last DIB colour table converted to device pixels: lines drawn one
    // by one with the same header convert it once.
    struct TableMap {
        bool valid = false;
        uint32_t version = 0;
        uint32_t used = 0;
        RGBQUAD colours[256];
        uint32_t pixels[256];
        // For 4-bit sources: both pixels of each source byte, the high
        // nibble's first (bits 0 up) and the low nibble's after it.
        uint64_t pairs[256];
        bool identity16 = false;   // pixels[i] == i for i < 16
        bool identity256 = false;  // pixels[i] == i for every i
    } lastTable;

    uint32_t drawCalls = 0;  // drawing calls that reached one of its windows

    // One byte a row, set when the row is drawn on, cleared when a host
    // takes the row (Win16TakeDisplayRows); empty while nobody follows the
    // display's changes.
    std::vector<uint8_t> changedRows;
};

struct Window final : Object {
    static constexpr Kind kKind = Kind::Window;
    uint16_t display = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool visible = true;  // hidden windows (USER) take no drawing
};

struct Bitmap final : Object {
    static constexpr Kind kKind = Kind::Bitmap;
    int32_t width = 0, height = 0;
    int bpp = 0;
    int32_t rowBytes = 0;
    std::vector<uint8_t> bits;
    uint16_t selectedInto = 0;  // memory DC holding it (not tracked for stock)
};

struct Palette final : Object {
    static constexpr Kind kKind = Kind::Palette;
    std::vector<PALETTEENTRY> entries;
    int selections = 0;  // device contexts that have it selected
    struct Realized {
        uint16_t display;
        uint32_t epoch;
    };
    std::vector<Realized> realized;  // where its colours are in the system palette
};

struct Brush final : Object {
    static constexpr Kind kKind = Kind::Brush;
    Rgb colour{};
    bool hollow = false;
};

struct DeviceContext final : Object {
    static constexpr Kind kKind = Kind::DC;
    bool memory = false;
    uint16_t display = 0;
    uint16_t window = 0;  // window contexts
    uint16_t bitmap = 0;  // memory contexts
    uint16_t palette = 0;
    bool paletteBackground = false;  // SelectPalette's forceBackground
    uint16_t brush = 0;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF backColour = RGB(255, 255, 255);
    int16_t backMode = OPAQUE;
};

struct Stock {
    uint16_t brushes[6];  // WHITE_BRUSH .. NULL_BRUSH
    uint16_t defaultPalette;
    uint16_t defaultBitmap;  // 1 x 1 monochrome, what a new memory context holds
};
const Stock& stock();

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
};
inline Rect intersect(const Rect& a, const Rect& b) {
    Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
           a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.empty()) r = Rect{};
    return r;
}

// Where a device context's pixels are: logical (0, 0) is at (originX,
// originY) of the buffer, and only pixels inside clip (buffer coordinates)
// may be touched.
struct Surface {
    uint8_t* data = nullptr;
    int32_t stride = 0;
    int bpp = 0;
    int32_t originX = 0, originY = 0;
    Rect clip;
    Display* display = nullptr;  // the display whose colours apply
};

// Resolves a device context handle to its surface; false for stale handles.
bool surfaceOf(uint16_t hdc, Surface& out);
DeviceContext* contextOf(uint16_t hdc);

// The device pixel value nearest to a colour on a display of that format.
uint32_t devicePixel(Display& d, uint8_t r, uint8_t g, uint8_t b);
// Brings the nearest-colour search up to date with the display's colours.
void refreshNearest(Display& d);

// Records that buffer rows [top, bottom) of a display were drawn on (the
// caller has clipped them to the display). Call it under the GDI lock, held
// by a DrawingCall, from every call that draws on a window.
void noteDrawn(Display& d, int32_t top, int32_t bottom);

// The GDI lock as a drawing call holds it. The desktop screen copies rows
// under the lock only between drawing calls and lets go after the row it is
// at once one comes; a drawing call that finds it taken spins for that
// moment rather than sleeping, which on a busy machine could cost it its
// turn on the processor. Once the lock is released, a call
// that drew on a display shown on the desktop is held to the screen's pace.
class DrawingCall {
public:
    DrawingCall();
    ~DrawingCall();
    DrawingCall(const DrawingCall&) = delete;
    DrawingCall& operator=(const DrawingCall&) = delete;
};

// Releases a device context: deselects its bitmap and palette, frees it.
void freeContext(uint16_t hdc);
void destroyWindowAndContexts(uint16_t hwnd);

}  // namespace win16::gdi
