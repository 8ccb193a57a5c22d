// Logical palettes: selection, realisation into the 8-bit system palette,
// what realisation counts, and how drawing sees the realised colours.
#include <gtest/gtest.h>
#include <win16/gdi.h>

#include <cstring>
#include <vector>

#include "gdi_world.h"

namespace {

using gditest::MemoryBitmap;
using gditest::Rgb;
using gditest::World;

// A LOGPALETTE with room for any number of entries.
class LogPalette {
public:
    // LOGPALETTE ends in an array to be overrun by the entries, so the buffer is sized by hand:
    // three entries need 4 + 3 * 4 = 16 bytes.
    explicit LogPalette(const std::vector<PALETTEENTRY>& entries)
        : bytes_(offsetof(LOGPALETTE, palPalEntry) + entries.size() * sizeof(PALETTEENTRY)) {
        LOGPALETTE head{};
        head.palVersion = 0x300;
        head.palNumEntries = static_cast<uint16_t>(entries.size());
        // Only the part before the entries is copied. With an empty list the buffer is no longer
        // than that, and copying the whole struct would write past its end.
        std::memcpy(bytes_.data(), &head, offsetof(LOGPALETTE, palPalEntry));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!entries.empty())
            std::memcpy(bytes_.data() + offsetof(LOGPALETTE, palPalEntry), entries.data(),
                        entries.size() * sizeof(PALETTEENTRY));
    }
    // The pointer lives only as long as this object. In LogPalette(...).create() the buffer is
    // gone at the end of the statement and just the handle remains.
    const LOGPALETTE* get() const { return reinterpret_cast<const LOGPALETTE*>(bytes_.data()); }
    HPALETTE create() const { return CreatePalette(get()); }

private:
    std::vector<uint8_t> bytes_;
};

// Takes ints so that tests can compute components; each is cut to its low byte.
PALETTEENTRY entry(int r, int g, int b, int flags = 0) {
    return PALETTEENTRY{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                        static_cast<uint8_t>(flags)};
}

Rgb slotColour(uint16_t display, int slot) {
    PALETTEENTRY sys[256];
    EXPECT_EQ(1, Win16GetSystemPalette(display, sys));
    return Rgb{sys[slot].peRed, sys[slot].peGreen, sys[slot].peBlue};
}

// The viewer's identity palette: the static colours in their slots, 236
// image colours that must land in slots 10 to 245 in order.
std::vector<PALETTEENTRY> identityEntries() {
    std::vector<PALETTEENTRY> e(256);
    for (int i = 0; i < 256; ++i) {
        if (i < 10 || i > 245) {
            const Rgb c = gditest::staticColour(i);
            e[i] = entry(c.r, c.g, c.b);
        } else {
            // PC_NOCOLLAPSE asks for a slot of its own instead of sharing a matching one. The red
            // value i also keeps the colours distinct: entry 100 is (100, 155, 188), since 700 &
            // 255 is 188.
            e[i] = entry(i, 255 - i, (i * 7) & 255, PC_NOCOLLAPSE);
        }
    }
    return e;
}

TEST(SelectPalette, ReturnsThePaletteSelectedBefore) {
    World w(8, 4, 4);
    const HPALETTE a = LogPalette({entry(1, 2, 3)}).create();
    const HPALETTE b = LogPalette({entry(4, 5, 6)}).create();
    ASSERT_NE(0, a);
    const HGDIOBJ def = GetStockObject(DEFAULT_PALETTE);
    EXPECT_EQ(def, SelectPalette(w.dc, a, 0));
    // The last argument asks for background use. It has no influence on which handle is returned.
    EXPECT_EQ(a, SelectPalette(w.dc, b, 1));
    // A refused selection must leave b in place, which the failed deletion and the next successful
    // selection both confirm.
    EXPECT_EQ(0, SelectPalette(w.dc, GetStockObject(WHITE_BRUSH), 0)) << "a brush is no palette";
    EXPECT_EQ(0, SelectPalette(0, a, 0));
    EXPECT_EQ(0, DeleteObject(b)) << "still selected";
    // Putting the default palette back releases b, so that it can be deleted below.
    EXPECT_EQ(b, SelectPalette(w.dc, def, 0));
    EXPECT_EQ(1, DeleteObject(a));
    EXPECT_EQ(1, DeleteObject(b));
    EXPECT_EQ(0, SelectPalette(w.dc, a, 0)) << "deleted";
    EXPECT_EQ(0, CreatePalette(nullptr));
    EXPECT_EQ(0, LogPalette({}).create()) << "no entries";
}

TEST(RealizePalette, IdentityPaletteFillsTheFreeSlotsInOrder) {
    World w(8, 256, 1);
    const HPALETTE pal = LogPalette(identityEntries()).create();
    SelectPalette(w.dc, pal, 0);
    // Of 256 entries, 20 equal static colours and find their slots already filled. The count
    // covers only slots that were newly set, 256 - 20 = 236.
    EXPECT_EQ(236, RealizePalette(w.dc));
    PALETTEENTRY sys[256];
    Win16GetSystemPalette(w.display, sys);
    const std::vector<PALETTEENTRY> e = identityEntries();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(e[i].peRed, sys[i].peRed) << i;
        EXPECT_EQ(e[i].peGreen, sys[i].peGreen) << i;
        EXPECT_EQ(e[i].peBlue, sys[i].peBlue) << i;
    }
    EXPECT_EQ(0, RealizePalette(w.dc)) << "realised again unchanged";

    // The 256-colour line path: indices go straight to the screen and show
    // the palette's colours.
    MemoryBitmap line(w.dc, 256, 1);
    // The memory context gets the same palette as the window, so that both sides agree on what an
    // index means.
    SelectPalette(line.dc, pal, 0);
    EXPECT_EQ(0, RealizePalette(line.dc)) << "same palette, same display";
    uint8_t indices[256];
    // The indices run backwards so that a copy that ignored the bitmap and showed the slots in
    // order would fail.
    for (int i = 0; i < 256; ++i) indices[i] = static_cast<uint8_t>(255 - i);
    SetBitmapBits(line.bitmap, 256, indices);
    BitBlt(w.dc, 0, 0, 256, 1, line.dc, 0, 0, SRCCOPY);
    const std::vector<Rgb> shot = w.snapshot();
    for (int x = 0; x < 256; ++x) {
        // Pixel x carries index 255 - x. At x = 100 that is entry 155, the colour (155, 100, 61).
        const PALETTEENTRY& p = e[255 - x];
        EXPECT_EQ((Rgb{p.peRed, p.peGreen, p.peBlue}), shot[x]) << x;
    }
    // The palette is selected in two contexts and has to leave both before it can be deleted.
    SelectPalette(line.dc, GetStockObject(DEFAULT_PALETTE), 0);
    SelectPalette(w.dc, GetStockObject(DEFAULT_PALETTE), 0);
    DeleteObject(pal);
}

TEST(RealizePalette, ExactMatchesAreReusedAndDuplicatesCollapse) {
    World w(8, 4, 4);
    // Two static colours, a new colour twice, two more new ones.
    const HPALETTE pal = LogPalette({entry(255, 0, 0), entry(10, 20, 30), entry(192, 220, 192), entry(10, 20, 30),
                                     entry(1, 1, 1), entry(2, 2, 2)})
                             .create();
    SelectPalette(w.dc, pal, 0);
    // Six entries give three new slots: (255, 0, 0) is already in slot 249 and (192, 220, 192) in
    // slot 8, while the second (10, 20, 30) shares slot 10 with the first.
    EXPECT_EQ(3, RealizePalette(w.dc));
    EXPECT_EQ((Rgb{10, 20, 30}), slotColour(w.display, 10));
    EXPECT_EQ((Rgb{1, 1, 1}), slotColour(w.display, 11));
    EXPECT_EQ((Rgb{2, 2, 2}), slotColour(w.display, 12));
    // Slot 13 is still black, so the duplicate did not use up a slot unseen.
    EXPECT_EQ(gditest::kBlack, slotColour(w.display, 13));
    SelectPalette(w.dc, GetStockObject(DEFAULT_PALETTE), 0);
    DeleteObject(pal);
}

TEST(RealizePalette, ForegroundTakesOverBackgroundAdds) {
    World w(8, 4, 4);
    const HDC second = GetDC(w.wnd);
    const HPALETTE a = LogPalette({entry(10, 0, 0), entry(20, 0, 0)}).create();
    const HPALETTE b = LogPalette({entry(30, 0, 0), entry(10, 0, 0), entry(40, 0, 0)}).create();
    const HPALETTE c = LogPalette({entry(50, 0, 0)}).create();

    SelectPalette(w.dc, a, 0);
    EXPECT_EQ(2, RealizePalette(w.dc));  // a in 10, 11
    // In the background a palette may only fill free slots after those in use. It must not disturb
    // what the foreground palette has placed.
    SelectPalette(second, b, 1);
    EXPECT_EQ(2, RealizePalette(second)) << "background: 10 is shared, 30 and 40 added";
    EXPECT_EQ((Rgb{30, 0, 0}), slotColour(w.display, 12));
    EXPECT_EQ((Rgb{40, 0, 0}), slotColour(w.display, 13));
    EXPECT_EQ(0, RealizePalette(second)) << "background again: nothing new";
    EXPECT_EQ(0, RealizePalette(w.dc)) << "the foreground palette is still in place";

    // Selected for the foreground this time, so c writes over slot 10, where a's first colour was.
    SelectPalette(second, c, 0);
    EXPECT_EQ(1, RealizePalette(second)) << "a new foreground palette starts from slot 10";
    EXPECT_EQ((Rgb{50, 0, 0}), slotColour(w.display, 10));
    // Both entries are counted again, because the change of foreground palette gave up all of a's
    // slots and not just the one that c overwrote.
    EXPECT_EQ(2, RealizePalette(w.dc)) << "a's colours were given away and come back";
    EXPECT_EQ((Rgb{10, 0, 0}), slotColour(w.display, 10));
    EXPECT_EQ((Rgb{20, 0, 0}), slotColour(w.display, 11));

    SelectPalette(w.dc, GetStockObject(DEFAULT_PALETTE), 0);
    EXPECT_EQ(0, RealizePalette(w.dc)) << "the default palette holds only static colours";
    // c is still selected in the second context. Releasing that context ends the selection,
    // without which deleting c would fail.
    ReleaseDC(w.wnd, second);
    for (HPALETTE p : {a, b, c}) EXPECT_EQ(1, DeleteObject(p));
}

TEST(RealizePalette, FullSystemPaletteMapsTheRestToTheNearestColour) {
    World w(8, 1, 1);
    std::vector<PALETTEENTRY> e;
    // Entries 0 to 255 are (i, 3, 77) and entries 256 to 299 are (i - 256, 103, 77), so all 300
    // differ and compete for 236 slots.
    for (int i = 0; i < 300; ++i) e.push_back(entry(i % 256, i / 256 * 100 + 3, 77, PC_NOCOLLAPSE));
    const HPALETTE pal = LogPalette(e).create();
    SelectPalette(w.dc, pal, 0);
    EXPECT_EQ(236, RealizePalette(w.dc));
    EXPECT_EQ((Rgb{235, 3, 77}), slotColour(w.display, 245));
    // Slots 10..245 now hold red 0..235 with green 3 and blue 77; the last
    // 64 entries found no slot. A colour is drawn with the nearest one present.
    const BITMAPINFO info = gditest::dibHeader(1, 1, 24);
    // DIB pixels are stored blue, green, red, and the fourth byte pads the row. No slot holds
    // (100, 4, 77) exactly; slot 110 with (100, 3, 77) is one step of green away.
    const uint8_t bgr[4] = {77, 4, 100, 0};  // (100, 4, 77)
    ASSERT_EQ(1, SetDIBitsToDevice(w.dc, 0, 0, 1, 1, 0, 0, 0, 1, bgr, &info, DIB_RGB_COLORS));
    EXPECT_EQ((Rgb{100, 3, 77}), w.at(0, 0));
    SelectPalette(w.dc, GetStockObject(DEFAULT_PALETTE), 0);
    DeleteObject(pal);
}

TEST(RealizePalette, ExplicitEntriesNameSlotsAndReservedOnesAreNotMatched) {
    World w(8, 1, 1);
    // With PC_EXPLICIT the entry is no colour: its low bytes are a slot number, here 3.
    const HPALETTE pal = LogPalette({entry(3, 0, 0, PC_EXPLICIT), entry(200, 10, 10, PC_RESERVED)}).create();
    SelectPalette(w.dc, pal, 0);
    EXPECT_EQ(1, RealizePalette(w.dc)) << "the explicit entry takes no slot";
    EXPECT_EQ((Rgb{200, 10, 10}), slotColour(w.display, 10));
    // A reserved slot is kept for animation: other colours are not matched to it.
    ASSERT_EQ(1, Win16FillWindow(w.wnd, 200, 10, 10));
    // Slot 10 would match exactly but is passed over. Of the static colours (255, 0, 0) is
    // nearest, with a squared distance of 3225 against 5384 for (128, 0, 0).
    EXPECT_EQ((Rgb{255, 0, 0}), w.at(0, 0));
    SelectPalette(w.dc, GetStockObject(DEFAULT_PALETTE), 0);
    DeleteObject(pal);
}

TEST(RealizePalette, OtherModesMapNothing) {
    // These depths have no system palette to fill. Selection still works as usual, and only
    // realisation has nothing to count.
    for (int bpp : {4, 16, 24}) {
        World w(bpp, 2, 2);
        const HPALETTE pal = LogPalette({entry(1, 2, 3), entry(4, 5, 6)}).create();
        EXPECT_EQ(GetStockObject(DEFAULT_PALETTE), SelectPalette(w.dc, pal, 0));
        EXPECT_EQ(0, RealizePalette(w.dc));
        SelectPalette(w.dc, GetStockObject(DEFAULT_PALETTE), 0);
        DeleteObject(pal);
    }
    EXPECT_EQ(0, RealizePalette(0));
}

TEST(RealizePalette, DibColoursFollowTheRealisedPalette) {
    World w(8, 2, 1);
    BITMAPINFO info = gditest::dibHeader(2, 1, 8, 2);
    // RGBQUAD lists blue first, so the numbers appear in reverse of the colour they mean.
    info.bmiColors[0] = RGBQUAD{30, 20, 10, 0};  // (10, 20, 30)
    info.bmiColors[1] = RGBQUAD{200, 100, 50, 0};
    // One row of two indices, 0 and 1, padded to four bytes.
    const uint8_t bits[4] = {0, 1, 0, 0};
    SetDIBitsToDevice(w.dc, 0, 0, 2, 1, 0, 0, 0, 1, bits, &info, DIB_RGB_COLORS);
    EXPECT_EQ(gditest::kBlack, w.at(0, 0)) << "only the static colours before realisation";
    const HPALETTE pal = LogPalette({entry(10, 20, 30), entry(50, 100, 200)}).create();
    SelectPalette(w.dc, pal, 0);
    ASSERT_EQ(2, RealizePalette(w.dc));
    // The same bits and colour table are drawn again. Only the system palette has changed in
    // between, and the colours that were approximated before now have exact slots.
    SetDIBitsToDevice(w.dc, 0, 0, 2, 1, 0, 0, 0, 1, bits, &info, DIB_RGB_COLORS);
    EXPECT_EQ((Rgb{10, 20, 30}), w.at(0, 0));
    EXPECT_EQ((Rgb{50, 100, 200}), w.at(1, 0));
    SelectPalette(w.dc, GetStockObject(DEFAULT_PALETTE), 0);
    DeleteObject(pal);
}

}  // namespace
