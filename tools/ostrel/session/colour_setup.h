// The viewer's colour preparation for one image: palette, look-up tables and
// line header through the library's exports, for the display colour mode in
// use. It also keeps what it put into the tables, so that the viewer can
// repaint parts of the window the way the library's line output draws them.
#pragma once

#include "readers/gif_file.h"

#include <win16/win16.h>

#include <array>
#include <cstdint>

namespace ostrel {

// Display colour modes of `--depth`.
bool isSupportedDepth(int depth);
// Bits per pixel of the stand-in display for a colour mode: 3, 4, 5 → 4.
int displayBits(int depth);
bool isSixteenColourDepth(int depth);

// The 16 colours of the VGA display, in the order of its colour indices.
const std::array<Rgb, 16>& vgaColours();

class ColourSetup {
public:
    // `dc` is the window's device context, `display` its stand-in display
    // (read back after realising a palette at 256 colours).
    ColourSetup(int depth, HDC dc, std::uint16_t display);
    ~ColourSetup();
    ColourSetup(const ColourSetup&) = delete;
    ColourSetup& operator=(const ColourSetup&) = delete;

    // XINITSQRTBL, GETCOLORDEPTH, the palette, the look-up tables and the
    // line header for lines of `lineWidth` pixels. `colours` may hold fewer
    // than 256 entries; the rest are black. At 256 colours the entry
    // `preferred` gets its place in the system palette first, since not all
    // 256 colours fit beside the static ones. The set-up is made once per
    // colour table: loading the table that is loaded already (frames that
    // share a table) renews only the line header. The library's tables are
    // taken to change only through this object.
    void load(const ColourTable& colours, std::int32_t lineWidth, std::uint8_t preferred = 0);

    // The value a decoded pixel has once it lies in the memory image: the
    // pixel itself, or at 256 colours the system-palette slot it is shown in.
    std::uint8_t storedValue(std::uint8_t pixel) const;
    // What a value of the memory image looks like on the window at 24, 16
    // and 8 bits; at 8 bits this is the system palette.
    const std::array<Rgb, 256>& shownColours() const { return shown_; }
    // The VGA colour index that the 16-colour line output gives a pixel in
    // `row` at `column` of its line.
    std::uint8_t vgaIndex(std::uint8_t pixel, int row, int column) const;
    // The first argument of SETTRANSCOLORIDX for this mode.
    std::int16_t transparencyMode() const;
    // At 256 colours, gives the transparent entry a slot no other entry is
    // shown in, so that no visible colour is taken for transparent after the
    // mapping. Call after load().
    void keepTransparentApart(std::uint8_t index);

    int depth() const { return depth_; }
    // The table loaded last, padded to 256 entries with black.
    const std::array<Rgb, 256>& loadedTable() const { return loadedTable_; }
    // How many times a palette was realised at 256 colours: each time, what
    // every system-palette slot shows may have changed.
    std::uint32_t paletteRealisations() const { return realisations_; }

private:
    void loadTrueColour(const std::array<Rgb, 256>& colours);
    void loadPalette256(const std::array<Rgb, 256>& colours, std::uint8_t preferred);
    void loadSixteen(const std::array<Rgb, 256>& colours);
    void mapSlots(const std::array<Rgb, 256>& colours);

    void loadLineHeader(std::int32_t lineWidth);

    int depth_;
    HDC dc_;
    // What the library's tables hold now: this table, loaded with this
    // preferred entry, unless a transparent entry was moved since.
    bool loaded_ = false;
    std::array<Rgb, 256> loadedTable_{};
    std::uint8_t loadedPreferred_ = 0;
    std::uint16_t display_;
    HPALETTE palette_ = 0;
    std::array<Rgb, 256> realised_{};  // the colours of palette_
    std::uint32_t realisations_ = 0;
    std::uint8_t realisedFirst_ = 0;  // and the entry it placed first
    std::array<Rgb, 256> shown_{};
    std::array<std::uint8_t, 256> slot_{};
    // Lut, BmpLut, Lut2, BmpLut2 as loaded: plain half then X half.
    std::array<std::array<std::uint8_t, 512>, 4> tables_{};
};

}  // namespace ostrel
