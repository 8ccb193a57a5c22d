#include "session/colour_setup.h"

#include <rastel/rastel.h>

#include <algorithm>
#include <vector>

namespace ostrel {
namespace {

std::array<Rgb, 256> fullTable(const ColourTable& colours) {
    std::array<Rgb, 256> table{};
    std::copy_n(colours.begin(), std::min<std::size_t>(colours.size(), 256), table.begin());
    return table;
}

std::uint8_t swapNibbles(std::uint8_t b) { return static_cast<std::uint8_t>(b << 4 | b >> 4); }

int clampComponent(int v) { return std::clamp(v, 0, 255); }

// The 8-bit colour of an entry of the library's (6-bit) palette.
Rgb dacColour(int entry) {
    auto i = static_cast<std::int16_t>(entry);
    return {static_cast<std::uint8_t>(LOADRRED(i)), static_cast<std::uint8_t>(LOADGGRN(i)),
            static_cast<std::uint8_t>(LOADBBLU(i))};
}

std::int16_t bestMatch(Rgb c) { return XBESTCMATCH(c.red, c.green, c.blue); }

}  // namespace

bool isSupportedDepth(int depth) {
    return depth == 24 || depth == 16 || depth == 8 || depth == 3 || depth == 4 || depth == 5;
}

int displayBits(int depth) { return isSixteenColourDepth(depth) ? 4 : depth; }

bool isSixteenColourDepth(int depth) { return depth == 3 || depth == 4 || depth == 5; }

const std::array<Rgb, 16>& vgaColours() {
    static const std::array<Rgb, 16> colours = {{{0, 0, 0},
                                                 {128, 0, 0},
                                                 {0, 128, 0},
                                                 {128, 128, 0},
                                                 {0, 0, 128},
                                                 {128, 0, 128},
                                                 {0, 128, 128},
                                                 {128, 128, 128},
                                                 {192, 192, 192},
                                                 {255, 0, 0},
                                                 {0, 255, 0},
                                                 {255, 255, 0},
                                                 {0, 0, 255},
                                                 {255, 0, 255},
                                                 {0, 255, 255},
                                                 {255, 255, 255}}};
    return colours;
}

ColourSetup::ColourSetup(int depth, HDC dc, std::uint16_t display) : depth_(depth), dc_(dc), display_(display) {
    for (int i = 0; i < 256; ++i) slot_[i] = static_cast<std::uint8_t>(i);
}

ColourSetup::~ColourSetup() {
    if (palette_) {
        SelectPalette(dc_, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
        DeleteObject(palette_);
    }
}

void ColourSetup::load(const ColourTable& colours, std::int32_t lineWidth, std::uint8_t preferred) {
    std::array<Rgb, 256> table = fullTable(colours);
    if (loaded_ && table == loadedTable_ && preferred == loadedPreferred_) {
        loadLineHeader(lineWidth);
        return;
    }
    XINITSQRTBL();
    GETCOLORDEPTH(static_cast<std::int16_t>(depth_));
    for (auto& t : tables_)
        for (int i = 0; i < 512; ++i) t[i] = static_cast<std::uint8_t>(i);
    if (depth_ == 8)
        loadPalette256(table, preferred);
    else if (isSixteenColourDepth(depth_))
        loadSixteen(table);
    else
        loadTrueColour(table);
    loadLineHeader(lineWidth);
    loaded_ = true;
    loadedTable_ = table;
    loadedPreferred_ = preferred;
}

void ColourSetup::loadLineHeader(std::int32_t lineWidth) {
    // The header of one window line; the 256-colour path draws through the
    // line bitmap instead and needs none. The 16-colour header's width is
    // even: rounded up here, so that a line of one pixel still has a header
    // the display takes (the line is drawn with no columns and counts as
    // shown; the last column of an odd width is painted by the viewer).
    if (isSixteenColourDepth(depth_))
        INITVGADIB((lineWidth + 1) & ~std::int32_t{1}, 1);
    else if (depth_ != 8)
        INITTRUDIB(lineWidth, 1);
}

void ColourSetup::loadTrueColour(const std::array<Rgb, 256>& colours) {
    for (int i = 0; i < 256; ++i) {
        const Rgb& c = colours[i];
        SAVEDACTBL24(c.red, c.green, c.blue, static_cast<std::int16_t>(i));
    }
    shown_ = colours;
}

void ColourSetup::loadPalette256(const std::array<Rgb, 256>& colours, std::uint8_t preferred) {
    for (int i = 0; i < 256; ++i) {
        const Rgb& c = colours[i];
        SAVEDACTBL(c.red, c.green, c.blue, static_cast<std::int16_t>(i));
    }

    // A logical palette of the image's colours, selected into the window's
    // context and realised, puts them into the system palette. Realising a
    // new palette frees the slots of the last one, which would change what
    // earlier frames show, so frames with the same colours keep it.
    if (palette_ && colours == realised_ && preferred == realisedFirst_) {
        mapSlots(colours);
        return;
    }
    realised_ = colours;
    realisedFirst_ = preferred;
    ++realisations_;
    // Entries are placed in the logical palette's order, and the look-up
    // tables find each colour's slot afterwards, so the order is free: the
    // preferred entry goes first.
    std::vector<std::uint8_t> storage(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    for (int i = 0, at = 1; i < 256; ++i) {
        const Rgb& c = colours[i];
        logical->palPalEntry[i == preferred ? 0 : at++] = {c.red, c.green, c.blue, 0};
    }
    if (palette_) {
        XSELECTPALETTE(dc_, static_cast<std::uint16_t>(GetStockObject(DEFAULT_PALETTE)));
        DeleteObject(palette_);
    }
    palette_ = CreatePalette(logical);
    XSELECTPALETTE(dc_, palette_);
    XREALIZEPALETTE(dc_);

    std::array<PALETTEENTRY, 256> system{};
    if (!Win16GetSystemPalette(display_, system.data())) {
        for (int i = 0; i < 256; ++i) system[i] = {colours[i].red, colours[i].green, colours[i].blue, 0};
    }
    for (int i = 0; i < 256; ++i) shown_[i] = {system[i].peRed, system[i].peGreen, system[i].peBlue};
    mapSlots(colours);
}

void ColourSetup::mapSlots(const std::array<Rgb, 256>& colours) {
    // Lines reach the display as system-palette slots, so the second look-up
    // stage sends every palette entry to the slot that shows its colour (the
    // nearest one when the system palette had no room left for it).
    for (int i = 0; i < 256; ++i) {
        const Rgb& c = colours[i];
        long best = -1;
        int bestSlot = 0;
        for (int s = 0; s < 256 && best != 0; ++s) {
            long dr = c.red - shown_[s].red, dg = c.green - shown_[s].green, db = c.blue - shown_[s].blue;
            long d = dr * dr + dg * dg + db * db;
            if (best < 0 || d < best) {
                best = d;
                bestSlot = s;
            }
        }
        slot_[i] = static_cast<std::uint8_t>(bestSlot);
        UPDATELUT(static_cast<std::int16_t>(i), static_cast<std::int16_t>(i));
        UPDATEBMP(static_cast<std::int16_t>(i), static_cast<std::int16_t>(bestSlot));
        tables_[1][i] = slot_[i];
    }
    SETHOTSPOTS(1);
}

void ColourSetup::loadSixteen(const std::array<Rgb, 256>& colours) {
    // The palette of every pair of VGA colours; entry 16 h + l is drawn as h
    // on even and l on odd pixels.
    INITVGADIBLUT();
    for (int i = 0; i < 256; ++i) shown_[i] = colours[i];

    if (depth_ == 3) {
        // Only the pure colours (entries 17 c) take part in the match.
        for (int e = 0; e < 256; ++e)
            if (e % 17 != 0) WRITCOLORFLAG(static_cast<std::int16_t>(e), 1);
        for (int i = 0; i < 256; ++i) {
            auto m = static_cast<std::uint8_t>(bestMatch(colours[i]));
            UPDATELUT(static_cast<std::int16_t>(i), m);
            tables_[0][i] = m;
        }
        for (int e = 0; e < 256; ++e) WRITCOLORFLAG(static_cast<std::int16_t>(e), 0);
        return;
    }

    for (int i = 0; i < 256; ++i) {
        const Rgb& c = colours[i];
        auto m1 = static_cast<std::uint8_t>(bestMatch(c));
        auto index = static_cast<std::int16_t>(i);
        if (depth_ == 4) {
            // A checkerboard of the two colours: h l on even rows, l h on odd.
            UPDATELUT(index, m1);
            UPDATEBMP(index, swapNibbles(m1));
            tables_[0][i] = m1;
            tables_[1][i] = swapNibbles(m1);
            continue;
        }
        // Depth 5: a second pair makes up for what the first one misses, and
        // the four colours share a 4 x 4 cell as a Latin square, each once in
        // every row and column.
        Rgb mix = dacColour(m1);
        Rgb rest{static_cast<std::uint8_t>(clampComponent(2 * c.red - mix.red)),
                 static_cast<std::uint8_t>(clampComponent(2 * c.green - mix.green)),
                 static_cast<std::uint8_t>(clampComponent(2 * c.blue - mix.blue))};
        auto m2 = static_cast<std::uint8_t>(bestMatch(rest));
        std::uint8_t a = m1 >> 4, b = m1 & 15, cc = m2 >> 4, d = m2 & 15;
        const std::uint8_t cell[4][4] = {{a, cc, b, d}, {d, b, cc, a}, {b, d, a, cc}, {cc, a, d, b}};
        for (int q = 0; q < 4; ++q) {
            auto plain = static_cast<std::uint8_t>(cell[q][0] << 4 | cell[q][1]);
            auto x = static_cast<std::uint8_t>(cell[q][2] << 4 | cell[q][3]);
            tables_[q][i] = plain;
            tables_[q][256 + i] = x;
        }
        UPDATELUT(index, tables_[0][i]);
        UPDATEXLUT(index, tables_[0][256 + i]);
        UPDATEBMP(index, tables_[1][i]);
        UPDATEXBMP(index, tables_[1][256 + i]);
        UPDATELUT2(index, tables_[2][i]);
        UPDATEXLUT2(index, tables_[2][256 + i]);
        UPDATEBMP2(index, tables_[3][i]);
        UPDATEXBMP2(index, tables_[3][256 + i]);
    }
}

std::uint8_t ColourSetup::storedValue(std::uint8_t pixel) const { return depth_ == 8 ? slot_[pixel] : pixel; }

std::uint8_t ColourSetup::vgaIndex(std::uint8_t pixel, int row, int column) const {
    std::uint8_t entry;
    if (depth_ == 5)
        entry = tables_[row & 3][((column & 3) >= 2 ? 256 : 0) + pixel];
    else if (depth_ == 4)
        entry = tables_[row & 1][pixel];
    else
        entry = tables_[0][pixel];
    return (column & 1) ? (entry & 15) : (entry >> 4);
}

void ColourSetup::keepTransparentApart(std::uint8_t index) {
    if (depth_ != 8) return;
    std::array<bool, 256> taken{};
    for (int i = 0; i < 256; ++i)
        if (i != index) taken[slot_[i]] = true;
    if (!taken[slot_[index]]) return;
    // 255 other entries leave at least one slot free.
    int free = 0;
    while (taken[free]) ++free;
    slot_[index] = static_cast<std::uint8_t>(free);
    tables_[1][index] = slot_[index];
    UPDATEBMP(index, static_cast<std::int16_t>(free));
    loaded_ = false;  // the next frame's table is loaded afresh
}

std::int16_t ColourSetup::transparencyMode() const {
    // At 256 colours lines carry slots, so the export maps the index the same
    // way; elsewhere the look-up tables do not touch the stored pixels.
    return depth_ == 8 ? 1 : 2;
}

}  // namespace ostrel
