// Logical palettes and their realisation into an 8-bit display's system
// palette.
#include <algorithm>
#include <cstring>
#include <new>

#include "gdi/objects.h"

using namespace win16::gdi;

namespace {

bool realizedHere(const Palette& pal, const Display& d, uint16_t display) {
    return std::any_of(pal.realized.begin(), pal.realized.end(),
                       [&](const Palette::Realized& r) { return r.display == display && r.epoch == d.resetEpoch; });
}

int exactSlot(const Display& d, const PALETTEENTRY& e) {
    for (int i = 0; i < 256; ++i) {
        if (d.use[i] != SlotUse::Static && d.use[i] != SlotUse::Used) continue;
        const PALETTEENTRY& s = d.system[i];
        if (s.peRed == e.peRed && s.peGreen == e.peGreen && s.peBlue == e.peBlue) return i;
    }
    return -1;
}

// Gives every entry a slot: an exact match where allowed, else a free slot.
// Entries left without either are drawn with the nearest colour present.
// Returns how many entries took a free slot.
uint16_t mapEntries(Display& d, const Palette& pal) {
    uint16_t placed = 0;
    int nextFree = 10;
    for (const PALETTEENTRY& e : pal.entries) {
        if (e.peFlags & PC_EXPLICIT) continue;
        if (!(e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED)) && exactSlot(d, e) >= 0) continue;
        while (nextFree <= 245 && d.use[nextFree] != SlotUse::Free) ++nextFree;
        if (nextFree > 245) continue;
        d.system[nextFree] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
        d.use[nextFree] = (e.peFlags & PC_RESERVED) ? SlotUse::Reserved : SlotUse::Used;
        ++placed;
    }
    return placed;
}

}  // namespace

extern "C" {

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (palette == nullptr || palette->palNumEntries == 0) return 0;
    std::lock_guard<std::mutex> hold(gdiLock());
    stock();
    auto* pal = new (std::nothrow) Palette();
    if (pal == nullptr) return 0;
    const uint16_t n = palette->palNumEntries;
    try {
        pal->entries.resize(n);
    } catch (const std::bad_alloc&) {
        delete pal;
        return 0;
    }
    // The entries run on past the one the structure declares.
    const auto* first = reinterpret_cast<const uint8_t*>(palette) + offsetof(LOGPALETTE, palPalEntry);
    std::memcpy(pal->entries.data(), first, n * sizeof(PALETTEENTRY));
    return handles().add(Kind::Palette, pal);
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL16 forceBackground) {
    std::lock_guard<std::mutex> hold(gdiLock());
    HandleTable& t = handles();
    DeviceContext* dc = contextOf(hdc);
    Palette* pal = t.get<Palette>(hpal);
    if (dc == nullptr || pal == nullptr) return 0;
    const uint16_t previous = dc->palette;
    if (Palette* old = t.get<Palette>(previous); old != nullptr && old->selections > 0) --old->selections;
    ++pal->selections;
    dc->palette = hpal;
    dc->paletteBackground = forceBackground != 0;
    return previous;
}

uint16_t RealizePalette(HDC hdc) {
    std::lock_guard<std::mutex> hold(gdiLock());
    HandleTable& t = handles();
    DeviceContext* dc = contextOf(hdc);
    if (dc == nullptr) return 0;
    Display* d = t.get<Display>(dc->display);
    Palette* pal = t.get<Palette>(dc->palette);
    // The default palette holds only the static colours, which are always there.
    if (d == nullptr || d->bpp != 8 || pal == nullptr || pal->stock) return 0;

    const bool foreground = !dc->paletteBackground;
    if (realizedHere(*pal, *d, dc->display) && (!foreground || d->foreground == dc->palette)) return 0;
    if (foreground) {
        // A new foreground palette gets first choice of every free slot.
        for (int i = 10; i <= 245; ++i) d->use[i] = SlotUse::Free;
        ++d->resetEpoch;
        d->foreground = dc->palette;
    }
    const uint16_t placed = mapEntries(*d, *pal);
    d->nearestStale = true;
    ++d->colourVersion;
    std::erase_if(pal->realized, [&](const Palette::Realized& r) { return r.display == dc->display; });
    pal->realized.push_back(Palette::Realized{dc->display, d->resetEpoch});
    return placed;
}

}  // extern "C"
