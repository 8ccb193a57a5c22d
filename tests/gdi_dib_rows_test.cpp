// SetDIBitsToDevice's whole-row conversions against a plain model of what a
// display shows: every DIB format onto every display mode, at every nibble
// alignment of source and destination, through row ends and the window's
// clipping on both sides; nearest-colour matching against a plain search
// over a million colours; the two ways of the 5-6-5 packing word for word.
#include <gtest/gtest.h>
#include <win16/vector_level.h>
#include <win16/gdi.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gdi_world.h"
#include "gdi/row_kernels.h"

namespace {

using gditest::kBlack;
using gditest::Rgb;
using gditest::World;

// The colour a display of `bits` shows for a colour asked for: exact at 24
// bits, through 5-6-5 at 16, the nearest VGA colour at 4 and the nearest
// static colour at 8 (a display with no palette realised), the lower index
// or slot winning ties.
Rgb shownOn(int bits, Rgb c) {
    if (bits == 24) return c;
    if (bits == 16) {
        const int r5 = c.r >> 3, g6 = c.g >> 2, b5 = c.b >> 3;
        return Rgb{(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
    }
    static const std::vector<Rgb> vga(gditest::kVga, gditest::kVga + 16);
    static const std::vector<Rgb> statics = [] {
        std::vector<Rgb> s;
        for (int slot = 0; slot < 256; ++slot)
            if (slot < 10 || slot > 245) s.push_back(gditest::staticColour(slot));
        return s;
    }();
    const std::vector<Rgb>& candidates = bits == 4 ? vga : statics;
    int best = -1;
    Rgb nearest;
    for (const Rgb& k : candidates) {
        const int d = (k.r - c.r) * (k.r - c.r) + (k.g - c.g) * (k.g - c.g) + (k.b - c.b) * (k.b - c.b);
        if (best < 0 || d < best) {
            best = d;
            nearest = k;
        }
    }
    return nearest;
}

RGBQUAD quad(Rgb c) { return RGBQUAD{uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), 0}; }

constexpr int kDibWidth = 101;  // odd, so that 4-bit rows end inside a byte
constexpr int16_t kDisplayWidth = 120, kWindowX = 3, kWindowWidth = 110;

// One DIB row and the colour of each of its pixels.
struct DibRow {
    BITMAPINFO info{};
    std::vector<uint8_t> bits;
    std::vector<Rgb> colour;
};

enum class Table {
    Vga,
    Shuffled,
    Random,
    Short
};

DibRow makeRow(int bitCount, Table table, uint32_t seed) {
    std::mt19937 random(seed);
    DibRow row;
    BITMAPINFOHEADER& h = row.info.bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = kDibWidth;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitCount);
    h.biCompression = BI_RGB;
    std::vector<Rgb> entries(256);
    for (int i = 0; i < 256; ++i) {
        switch (table) {
            case Table::Vga: entries[i] = gditest::kVga[i % 16]; break;
            case Table::Shuffled: entries[i] = gditest::kVga[(i * 7 + 3) % 16]; break;
            default: entries[i] = Rgb{int(random() & 255), int(random() & 255), int(random() & 255)};
        }
        row.info.bmiColors[i] = quad(entries[i]);
    }
    const uint32_t used = table == Table::Short ? 5 : 0;  // 0: the whole table
    h.biClrUsed = used;
    row.bits.assign(((kDibWidth * bitCount + 31) / 32) * 4, 0);
    row.colour.resize(kDibWidth);
    for (int c = 0; c < kDibWidth; ++c) {
        // Runs of a few pixels between single ones, as decoded lines have.
        const uint32_t v = (c % 9 < 4) ? uint32_t(c / 9 * 37) : random();
        if (bitCount == 24) {
            const Rgb col{int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255)};
            row.bits[3 * c] = uint8_t(col.b);
            row.bits[3 * c + 1] = uint8_t(col.g);
            row.bits[3 * c + 2] = uint8_t(col.r);
            row.colour[c] = col;
            continue;
        }
        const uint32_t index = bitCount == 4 ? (v & 15) : (v & 255);
        if (bitCount == 4)
            row.bits[c / 2] |= uint8_t((c & 1) ? index : index << 4);
        else
            row.bits[c] = uint8_t(index);
        row.colour[c] = (used != 0 && index >= used) ? kBlack : entries[index];
    }
    return row;
}

struct Format {
    int dibBits, displayBits;
    Table table;
};

class DibRows : public ::testing::TestWithParam<Format> {};

TEST_P(DibRows, EveryAlignmentRowEndAndClipMatchesThePlainModel) {
    const Format f = GetParam();
    // The window covers columns 3 to 112 of a 120-pixel display, so draws
    // are cut by both of its edges and never reach the display's own.
    World w(f.displayBits, kDisplayWidth, 1, kWindowX, 0, kWindowWidth, 1);
    const HWND whole = Win16CreateWindow(w.display, 0, 0, kDisplayWidth, 1);
    const DibRow row = makeRow(f.dibBits, f.table, 16u + f.dibBits + f.displayBits);
    const Rgb background{255, 255, 255};
    std::vector<uint8_t> raw(3 * kDisplayWidth);
    for (int16_t xSrc : {0, 1, 2, 3})
        for (int16_t x : {-3, -1, 0, 1, 2, 5, 60, 100, 107, 109})
            for (int16_t width : {1, 2, 3, 7, 8, 31, 32, 33, 64, 65, 97, 101, 110}) {
                Win16FillWindow(whole, uint8_t(background.r), uint8_t(background.g), uint8_t(background.b));
                ASSERT_EQ(1, SetDIBitsToDevice(w.dc, x, 0, width, 1, xSrc, 0, 0, 1, row.bits.data(), &row.info,
                                               DIB_RGB_COLORS));
                ASSERT_EQ(1, Win16SnapshotWindow(whole, raw.data(), static_cast<uint32_t>(raw.size())));
                for (int px = 0; px < kDisplayWidth; ++px) {
                    const int wx = px - kWindowX, c = xSrc + (wx - x);
                    const bool drawn = wx >= 0 && wx < kWindowWidth && wx >= x && wx < x + width && c < kDibWidth;
                    const Rgb expected = shownOn(f.displayBits, drawn ? row.colour[c] : background);
                    const Rgb got{raw[3 * px], raw[3 * px + 1], raw[3 * px + 2]};
                    ASSERT_EQ(expected, got)
                        << "xSrc " << xSrc << " x " << x << " width " << width << " at display " << px;
                }
            }
    Win16DestroyWindow(whole);
}

std::vector<Format> allFormats() {
    std::vector<Format> formats;
    for (int display : {4, 8, 16, 24}) {
        for (Table t : {Table::Vga, Table::Shuffled, Table::Short}) formats.push_back({4, display, t});
        for (Table t : {Table::Random, Table::Short}) formats.push_back({8, display, t});
        formats.push_back({24, display, Table::Random});
    }
    return formats;
}

std::string formatName(const Format& f) {
    static const char* const tables[] = {"vga", "shuffled", "random", "short"};
    return "dib" + std::to_string(f.dibBits) + "_display" + std::to_string(f.displayBits) + "_" +
           tables[static_cast<int>(f.table)];
}

INSTANTIATE_TEST_SUITE_P(Formats, DibRows, ::testing::ValuesIn(allFormats()),
                         [](const ::testing::TestParamInfo<Format>& info) { return formatName(info.param); });

class DibMatching : public ::testing::TestWithParam<int> {};

TEST_P(DibMatching, NearestColoursOfAMillionColoursMatchAPlainSearch) {
    // Every red and green level against 16 blue levels, then every blue
    // level against 16 green ones: each level of each channel is met in
    // runs (as one line holds a red run) and in changes from pixel to pixel.
    const int bits = GetParam();
    constexpr int16_t kWidth = 256, kRows = 256;
    World w(bits, kWidth, kRows);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kRows, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint8_t> bgr(3 * kWidth * kRows);
    for (int pass = 0; pass < 2; ++pass)
        for (int slow = 0; slow < 16; ++slow) {
            auto colourAt = [&](int x, int y) { return pass == 0 ? Rgb{x, y, slow * 17} : Rgb{slow * 17, y, x}; };
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const Rgb c = colourAt(x, y);
                    uint8_t* p = &bgr[3 * (static_cast<size_t>(kRows - 1 - y) * kWidth + x)];  // bottom-up
                    p[0] = uint8_t(c.b);
                    p[1] = uint8_t(c.g);
                    p[2] = uint8_t(c.r);
                }
            ASSERT_EQ(kRows,
                      SetDIBitsToDevice(w.dc, 0, 0, kWidth, kRows, 0, 0, 0, kRows, bgr.data(), &info, DIB_RGB_COLORS));
            const std::vector<Rgb> shot = w.snapshot();
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < kWidth; ++x)
                    ASSERT_EQ(shownOn(bits, colourAt(x, y)), shot[static_cast<size_t>(y) * kWidth + x])
                        << "colour " << colourAt(x, y);
        }
}

INSTANTIATE_TEST_SUITE_P(PaletteDisplays, DibMatching, ::testing::Values(4, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "display" + std::to_string(info.param);
                         });

// Every vector way of the 5-6-5 packing against the portable loop, every
// row length and start, nothing outside the row read or written.
class DibRowKernels : public ::testing::TestWithParam<win16::VectorLevel> {};

TEST_P(DibRowKernels, PackingGivesThePortableWords) {
    const win16::VectorLevel level = GetParam();
    if (!win16::processorHas(level))
        GTEST_SKIP() << "this processor cannot run the " << win16::vectorLevelName(level) << " path";
    std::mt19937 random(565);
    constexpr size_t kGuard = 96;
    for (int start = 0; start < 4; ++start)
        for (int n = 0; n <= 200; ++n) {
            // The source row ends at the end of its allocation, so that a read
            // past it shows under the address sanitizer.
            std::vector<uint8_t> in(kGuard + start + 3 * n);
            for (uint8_t& b : in) b = uint8_t(random());
            const uint8_t* row = in.data() + kGuard + start;
            std::vector<uint8_t> portable(kGuard + 2 * n + kGuard, 0xA5), vector = portable;
            win16::gdi::packRow565Portable(row, n, portable.data() + kGuard);
            if (level == win16::VectorLevel::Avx512)
                win16::gdi::packRow565Permute(row, n, vector.data() + kGuard);
            else
                win16::gdi::packRow565Avx2(row, n, vector.data() + kGuard);
            ASSERT_EQ(portable, vector) << n << " pixels from " << start;
            for (int i = 0; i < n; ++i) {
                const uint8_t* p = row + 3 * i;
                const unsigned word = ((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3);
                ASSERT_EQ(word, unsigned(portable[kGuard + 2 * i] | portable[kGuard + 2 * i + 1] << 8)) << i;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Ways, DibRowKernels, ::testing::Values(win16::VectorLevel::Avx2, win16::VectorLevel::Avx512),
                         [](const ::testing::TestParamInfo<win16::VectorLevel>& info) {
                             return std::string(win16::vectorLevelName(info.param));
                         });

}  // namespace
