// A display with one window on it, and the one-row line bitmap in a memory
// device context, as the viewer prepares them for the line output.
#pragma once

#include <rastel/rastel.h>
#include <win16/gdi.h>

#include <cstdint>
#include <vector>

namespace testsupport {

// Gives the line output a real target and reads back what was drawn as colours that tests can
// compare. The constructor makes each handle from the one before it, and describe() passes them to
// the library. After drawing, snapshot() fetches the whole window and row() cuts its pixels from
// that.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    // The casts print numbers; a bare uint8_t would stream as a character.
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

class TestScreen {
public:
    TestScreen(int16_t bpp, int16_t width, int16_t height, int16_t lineBitmapWidth) : width_(width), height_(height) {
        display_ = Win16CreateDisplay(bpp, width, height);
        window_ = Win16CreateWindow(display_, 0, 0, width, height);
        dc_ = GetDC(window_);
        lineDc_ = CreateCompatibleDC(dc_);
        // Made compatible with the window's DC, since a new memory DC holds a monochrome bitmap
        // and would yield another one.
        lineBitmap_ = CreateCompatibleBitmap(dc_, lineBitmapWidth, 1);
        SelectObject(lineDc_, lineBitmap_);
    }
    ~TestScreen() {
        // The bitmap is still selected here, so its DC goes first; GDI does not delete a selected
        // bitmap.
        DeleteDC(lineDc_);
        DeleteObject(lineBitmap_);
        ReleaseDC(window_, dc_);
        Win16DestroyWindow(window_);
        Win16DestroyDisplay(display_);
    }
    TestScreen(const TestScreen&) = delete;
    TestScreen& operator=(const TestScreen&) = delete;

    bool ready() const { return display_ && window_ && dc_ && lineDc_ && lineBitmap_; }
    uint16_t display() const { return display_; }
    HDC dc() const { return dc_; }
    HDC lineDc() const { return lineDc_; }
    HBITMAP lineBitmap() const { return lineBitmap_; }

    // XSETWINPARMS with this screen's handles.
    void describe(uint16_t noAlign, int16_t winX, int16_t winY, int16_t winMode, int32_t lineLength) const {
        XSETWINPARMS(noAlign, lineBitmap_, dc_, lineDc_, 0, winX, winY, winMode, lineLength);
    }

    std::vector<Rgb> snapshot() const {
        std::vector<uint8_t> rgb(size_t(width_) * size_t(height_) * 3);
        std::vector<Rgb> out(size_t(width_) * size_t(height_));
        if (Win16SnapshotWindow(window_, rgb.data(), uint32_t(rgb.size())) != 1) return {};
        // Three bytes a pixel, top row first: pixel 2 takes bytes 6, 7 and 8.
        for (size_t i = 0; i < out.size(); ++i) out[i] = Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
        return out;
    }
    // count pixels of window row y from column x.
    std::vector<Rgb> row(int x, int y, int count) const {
        std::vector<Rgb> all = snapshot();
        if (all.empty()) return {};
        // With a width of 100, row 2 from column 5 starts at 205. x + count must not exceed the
        // width, or the copy runs into the next row.
        return std::vector<Rgb>(all.begin() + long(y) * width_ + x, all.begin() + long(y) * width_ + x + count);
    }

    // On an 8-bit display: the colour a pixel value shows.
    Rgb systemColour(uint8_t index) const {
        PALETTEENTRY pal[256];
        // Failure returns black, which looks the same as a black entry.
        if (Win16GetSystemPalette(display_, pal) != 1) return {};
        return Rgb{pal[index].peRed, pal[index].peGreen, pal[index].peBlue};
    }

    // Realises a palette of 236 distinct colours into slots 10..245.
    void fillSystemPalette() const {
        // The entries run past the declared end of LOGPALETTE, so it is laid over a larger byte
        // buffer.
        std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 236 * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = 236;
        // Red rises as green falls, so no two entries match: entry 10 is (10, 245, 128).
        // PC_NOCOLLAPSE keeps entries from being merged with colours already in the system
        // palette.
        for (int i = 0; i < 236; ++i)
            lp->palPalEntry[i] = PALETTEENTRY{uint8_t(i), uint8_t(255 - i), 128, PC_NOCOLLAPSE};
        HPALETTE pal = CreatePalette(lp);
        // RealizePalette acts on the palette selected in the DC, so selection comes first.
        SelectPalette(dc_, pal, 0);
        RealizePalette(dc_);
    }

private:
    int16_t width_, height_;
    uint16_t display_ = 0;
    HWND window_ = 0;
    HDC dc_ = 0, lineDc_ = 0;
    HBITMAP lineBitmap_ = 0;
};

// The sixteen VGA colours as a 4-bit display shows them.
inline Rgb vgaColour(int i) {
    static const Rgb table[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                  {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                  {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    // The mask wraps the index: 17 gives entry 1.
    return table[i & 15];
}

}  // namespace testsupport
