// Stock objects (GetStockObject) and deleting objects (DeleteObject).
#include "gdi/objects.h"

using namespace win16::gdi;

namespace win16::gdi {

// Built on the first call and kept for the life of the process. Building adds to the shared handle
// table, so callers hold gdiLock, as both functions below do.
const Stock& stock() {
    static const Stock* made = [] {
        auto* s = new Stock{};
        // The order follows the GetStockObject numbers, WHITE_BRUSH 0 to BLACK_BRUSH 4, because
        // GetStockObject uses the number as the index. The sixth brush, NULL_BRUSH, has no colour
        // and is marked hollow.
        static const Rgb greys[5] = {{255, 255, 255}, {192, 192, 192}, {128, 128, 128}, {64, 64, 64}, {0, 0, 0}};
        for (int i = 0; i < 6; ++i) {
            auto* b = new Brush();
            b->stock = true;
            if (i < 5)
                b->colour = greys[i];
            else
                b->hollow = true;
            s->brushes[i] = handles().add(Kind::Brush, b);
        }
        auto* pal = new Palette();
        pal->stock = true;
        for (int i = 0; i < 20; ++i) {
            const Rgb c = kStaticColours[i];
            pal->entries.push_back(PALETTEENTRY{c.r, c.g, c.b, 0});
        }
        s->defaultPalette = handles().add(Kind::Palette, pal);
        auto* bm = new Bitmap();
        bm->stock = true;
        bm->width = bm->height = 1;
        bm->bpp = 1;
        // One pixel of one bit needs one byte, and rows are padded to an even number of bytes.
        bm->rowBytes = 2;
        bm->bits.assign(2, 0);
        s->defaultBitmap = handles().add(Kind::Bitmap, bm);
        return s;
    }();
    return *made;
}

}  // namespace win16::gdi

extern "C" {

HGDIOBJ GetStockObject(int16_t object) {
    std::lock_guard<std::mutex> hold(gdiLock());
    const Stock& s = stock();
    if (object >= WHITE_BRUSH && object <= NULL_BRUSH) return s.brushes[object];
    if (object == DEFAULT_PALETTE) return s.defaultPalette;
    return 0;
}

BOOL16 DeleteObject(HGDIOBJ obj) {
    std::lock_guard<std::mutex> hold(gdiLock());
    stock();
    HandleTable& t = handles();
    switch (t.kindOf(obj)) {
        case Kind::Bitmap: {
            Bitmap* bm = t.get<Bitmap>(obj);
            // Stock objects report success but stay in the table, because stock() keeps giving out
            // the same handles.
            if (bm->stock) return 1;
            // The bitmap is refused only while the context it is selected into still exists. If
            // contextOf no longer finds that context, the leftover selectedInto does not block
            // deletion.
            if (bm->selectedInto != 0 && contextOf(bm->selectedInto) != nullptr) return 0;
            break;
        }
        case Kind::Palette: {
            Palette* pal = t.get<Palette>(obj);
            if (pal->stock) return 1;
            // A palette keeps a count instead of one context, and it must be back to zero before
            // the palette can go.
            if (pal->selections > 0) return 0;
            break;
        }
        case Kind::Brush:
            if (t.get<Brush>(obj)->stock) return 1;
            break;
        default: return 0;  // unknown, stale, or not a GDI object
    }
    t.remove(obj);
    return 1;
}

}  // extern "C"
