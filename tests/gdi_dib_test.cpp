// SetDIBitsToDevice: where bottom-up rows and columns land (source offsets,
// bands of scan lines, clipping), colour conversion for every display mode,
// row padding, and headers or sizes that must be refused or made harmless.
#include <gtest/gtest.h>
#include <win16/gdi.h>

#include <cstring>
#include <vector>

#include "gdi_world.h"

namespace {

using gditest::dibHeader;
using gditest::kBlack;
using gditest::MemoryBitmap;
using gditest::Rgb;
using gditest::World;

// Rounds a row up to whole 32-bit words and gives the result in bytes. Six pixels at 24 bits are
// 144 bits, so (144 + 31) / 32 is 5 words or 20 bytes: 18 of pixels and 2 of padding. The cast
// comes before the multiplication so that the product is made in size_t.
size_t dibStride(int32_t width, int bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

// RGBQUAD stores blue first, so the components swap places on the way in. Rgb counts in int, and
// the casts are needed because brace initialisation refuses to narrow.
RGBQUAD quad(Rgb c) {
    return RGBQUAD{static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.r), 0};
}

// --- where pixels land -------------------------------------------------

constexpr int kDibW = 6, kDibH = 5;
// The colour of DIB pixel (column c, row r counted from the bottom).
Rgb dibColour(int c, int r) { return Rgb{16 * c + 1, 16 * r + 1, 200}; }

// One call's geometry, in the order SetDIBitsToDevice takes it. ySrc counts DIB rows from the
// bottom, and startScan names the DIB row with which the buffer begins.
struct Placement {
    int16_t x, y, width, height, xSrc, ySrc;
    uint16_t startScan, numScans;
};

class DibPlacement : public ::testing::TestWithParam<Placement> {};

// Computes for each display pixel what the call should have left there and compares the two. The
// model works pixel by pixel from the arguments, so clipping, bands and source offsets need no
// special cases.
TEST_P(DibPlacement, MatchesTheBottomUpModel) {
    const Placement p = GetParam();
    // Window (1, 1) 12 x 10 on a 14 x 12 display.
    World w(24, 14, 12, 1, 1, 12, 10);
    const BITMAPINFO info = dibHeader(kDibW, kDibH, 24);
    const size_t stride = dibStride(kDibW, 24);
    // Exactly the rows the header lets the call read, so that reading any
    // other is caught.
    const int lines = p.startScan >= kDibH ? 0 : std::min<int>(p.numScans, kDibH - p.startScan);
    // The lower limit of one byte keeps data() a real pointer when the band holds no rows, as with
    // startScan 5. An empty vector may give null, and a null pointer is refused with 0 for a
    // reason of its own.
    std::vector<uint8_t> bits(std::max<size_t>(1, stride * lines));
    for (int k = 0; k < lines; ++k)
        for (int c = 0; c < kDibW; ++c) {
            // Buffer row k is DIB row startScan + k, not row k. For a band that starts at 2 the
            // first bytes carry the colour of row 2.
            const Rgb col = dibColour(c, p.startScan + k);
            uint8_t* px = &bits[k * stride + 3 * c];
            px[0] = static_cast<uint8_t>(col.b);
            px[1] = static_cast<uint8_t>(col.g);
            px[2] = static_cast<uint8_t>(col.r);
        }
    // The result counts the scan lines taken from the buffer, not the lines that became visible. A
    // width of zero, or a rectangle wholly outside the window, still returns all 5.
    EXPECT_EQ(lines, SetDIBitsToDevice(w.dc, p.x, p.y, p.width, p.height, p.xSrc, p.ySrc, p.startScan, p.numScans,
                                       bits.data(), &info, DIB_RGB_COLORS));

    // The whole display is read, not just the window, so that a pixel drawn outside the window's
    // edges is noticed too.
    const std::vector<Rgb> all = gditest::wholeDisplay(w.display, 14, 12);
    for (int dy = 0; dy < 12; ++dy)
        for (int dx = 0; dx < 14; ++dx) {
            const int wx = dx - 1, wy = dy - 1;  // window coordinates
            Rgb expected = kBlack;
            const bool inWindow = wx >= 0 && wx < 12 && wy >= 0 && wy < 10;
            // These sums are made in int. With x and width both 32767 the right edge is 65534,
            // where a 16-bit sum would wrap to a negative edge.
            const bool inDest = wx >= p.x && wx < p.x + p.width && wy >= p.y && wy < p.y + p.height;
            if (inWindow && inDest) {
                // The source rectangle's lowest row lands on the destination's lowest line. For
                // {2, 1, 3, 2, 1, 1, 0, 5}, window pixel (2, 1) gives c = 1 and r = 1 + 1 - 0 = 2,
                // and the line below it gives r = 1.
                const int c = p.xSrc + (wx - p.x);
                const int r = p.ySrc + (p.height - 1) - (wy - p.y);
                // Where the source lies outside the DIB or the row is not in the band, the display
                // keeps its black. The band {4, 9} has one line, so row 4 alone appears, at the
                // top of the destination.
                if (c >= 0 && c < kDibW && r >= p.startScan && r < p.startScan + lines) expected = dibColour(c, r);
            }
            EXPECT_EQ(expected, all[dy * 14 + dx]) << "display " << dx << "," << dy;
        }
}

// The extreme values try sums that leave 16 bits. A rectangle at -32768 that is 32767 wide ends at
// -1, just left of the window, so nothing shows although all 5 lines are reported. The last case
// adds 65535 and 65535, and starts past the DIB, so it reports 0.
INSTANTIATE_TEST_SUITE_P(
    Geometry, DibPlacement,
    ::testing::Values(Placement{0, 0, kDibW, kDibH, 0, 0, 0, kDibH},  // whole, top row is the DIB's last
                      Placement{3, 2, kDibW, kDibH, 0, 0, 0, kDibH},
                      Placement{2, 1, 3, 2, 1, 1, 0, kDibH},            // a source rectangle inside
                      Placement{0, 0, kDibW, kDibH, 0, 0, 2, 2},        // a band of rows 2 and 3
                      Placement{0, 0, kDibW, kDibH, 0, 0, 4, 9},        // band past the top: one row
                      Placement{0, 0, 1, 1, 0, 0, 0, 1},                // one pixel: the library's line
                      Placement{4, 7, 10, 1, 0, 0, 0, 1},               // one line, wider than the DIB
                      Placement{-3, -2, kDibW, kDibH, 0, 0, 0, kDibH},  // cut by the window's corner
                      Placement{9, 8, kDibW, kDibH, 0, 0, 0, kDibH},    // past its far corner
                      Placement{0, 0, kDibW, kDibH, -2, -1, 0, kDibH},  // source offset below zero
                      Placement{0, 0, kDibW, kDibH, 4, 3, 0, kDibH},    // source offset past the DIB
                      Placement{0, 0, 0, kDibH, 0, 0, 0, kDibH},        // zero width draws nothing
                      Placement{-32768, -32768, 32767, 32767, 0, 0, 0, kDibH},
                      Placement{32767, 32767, 32767, 32767, -32768, -32768, 0, kDibH},
                      Placement{0, 0, kDibW, kDibH, 0, 0, 5, 1},  // band beyond the DIB: nothing
                      Placement{0, 0, kDibW, kDibH, 0, 0, 65535, 65535}));

// Sends a picture once as a whole and once in bands, and expects identical windows.
TEST(DibPlacement, BandsDrawTheSameImageAsOneCall) {
    World whole(24, 6, 5), banded(24, 6, 5);
    const BITMAPINFO info = dibHeader(kDibW, kDibH, 24);
    const size_t stride = dibStride(kDibW, 24);
    std::vector<uint8_t> bits(stride * kDibH);
    for (int r = 0; r < kDibH; ++r)
        for (int c = 0; c < kDibW; ++c) {
            const Rgb col = dibColour(c, r);
            bits[r * stride + 3 * c] = static_cast<uint8_t>(col.b);
            bits[r * stride + 3 * c + 1] = static_cast<uint8_t>(col.g);
            bits[r * stride + 3 * c + 2] = static_cast<uint8_t>(col.r);
        }
    SetDIBitsToDevice(whole.dc, 0, 0, kDibW, kDibH, 0, 0, 0, kDibH, bits.data(), &info, DIB_RGB_COLORS);
    // The bands start at rows 0, 2 and 4, and the last one asks for two lines where one is left.
    // Both rectangles stay those of the full picture; just the start row and the pointer move, and
    // they must move together because the bits begin with row startScan.
    for (uint16_t band = 0; band < kDibH; band += 2)
        SetDIBitsToDevice(banded.dc, 0, 0, kDibW, kDibH, 0, 0, band, 2, bits.data() + band * stride, &info,
                          DIB_RGB_COLORS);
    EXPECT_EQ(whole.snapshot(), banded.snapshot());
    // Equal snapshots could also both be empty, so one pixel is pinned down: the top left shows
    // the DIB's last row, {1, 65, 200}.
    EXPECT_EQ(dibColour(0, kDibH - 1), whole.at(0, 0));
}

// --- colours on every display mode --------------------------------------

// Six colours and how each mode shows them.
const Rgb kAsked[6] = {{255, 0, 0}, {128, 128, 128}, {192, 220, 192}, {10, 20, 30}, {0, 0, 200}, {166, 202, 240}};
const std::vector<Rgb> kShownOn24(kAsked, kAsked + 6);
// Each component is cut to 5, 6 or 5 bits and widened by repeating its high bits. For 128, red
// keeps 16 and becomes 128 + 4 = 132, while green keeps 32 and becomes 128 + 2 = 130.
const std::vector<Rgb> kShownOn16 = {{255, 0, 0}, {132, 130, 132}, {198, 223, 198},
                                     {8, 20, 24}, {0, 0, 206},     {165, 203, 247}};
// The third and sixth colours are themselves static entries and stay exact. The others take the
// nearest static colour: blue 200 is 55 away from 255 but 72 away from 128.
const std::vector<Rgb> kShownOn8 = {{255, 0, 0}, {128, 128, 128}, {192, 220, 192},
                                    {0, 0, 0},   {0, 0, 255},     {166, 202, 240}};
// The 16 VGA colours lack the two extra static shades, so both (192, 220, 192) and (166, 202, 240)
// fall to light grey.
const std::vector<Rgb> kShownOn4 = {{255, 0, 0}, {128, 128, 128}, {192, 192, 192},
                                    {0, 0, 0},   {0, 0, 255},     {192, 192, 192}};

// Line of 8 pixels: colours 0..5, then index 7 (past a 4-bit table of six
// entries: black), then colour 2 again.
const int kLine[8] = {0, 1, 2, 3, 4, 5, 7, 2};

struct ColourCase {
    int displayBits, dibBits;
};

class DibColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(DibColours, ConvertToTheDisplaysFormat) {
    const ColourCase c = GetParam();
    // The line lands at the odd column 1 of the window.
    World w(c.displayBits, 12, 1);
    Win16FillWindow(w.wnd, 0, 0, 0);
    // The 4-bit table is declared with six entries so that index 7 lies beyond its end. The other
    // depths pass 0, which in a DIB header stands for a full table.
    BITMAPINFO info = dibHeader(8, 1, c.dibBits, c.dibBits == 4 ? 6 : 0);
    // Eight pixels fill 4, 8 or 24 bytes at the three depths, so this row has no padding.
    std::vector<uint8_t> bits(dibStride(8, c.dibBits));
    std::vector<Rgb> asked(8);
    for (int x = 0; x < 8; ++x) asked[x] = kLine[x] < 6 ? kAsked[kLine[x]] : kBlack;
    if (c.dibBits == 4) {
        // Entries 6 to 15 are filled with white although the header declares six. If index 7 were
        // looked up regardless of the count, the pixel would turn white instead of black.
        for (int i = 0; i < 16; ++i) info.bmiColors[i] = quad(i < 6 ? kAsked[i] : Rgb{255, 255, 255});
        // The left pixel of each pair sits in the high nibble: pixels 0 and 1 make 0x01, pixels 6
        // and 7 make 0x72.
        for (int x = 0; x < 8; x += 2) bits[x / 2] = static_cast<uint8_t>(kLine[x] << 4 | kLine[x + 1]);
    } else if (c.dibBits == 8) {
        // colours in entries 200..205; entry 207 is black
        for (int i = 0; i < 6; ++i) info.bmiColors[200 + i] = quad(kAsked[i]);
        for (int x = 0; x < 8; ++x) bits[x] = static_cast<uint8_t>(200 + kLine[x]);
    } else {
        for (int x = 0; x < 8; ++x) {
            // There is no table at this depth, so the black of pixel 6 is stored in the bits
            // themselves, and the same expectations serve all three depths.
            bits[3 * x] = static_cast<uint8_t>(asked[x].b);
            bits[3 * x + 1] = static_cast<uint8_t>(asked[x].g);
            bits[3 * x + 2] = static_cast<uint8_t>(asked[x].r);
        }
    }
    ASSERT_EQ(1, SetDIBitsToDevice(w.dc, 1, 0, 8, 1, 0, 0, 0, 1, bits.data(), &info, DIB_RGB_COLORS));

    const std::vector<Rgb>& shown = c.displayBits == 24   ? kShownOn24
                                    : c.displayBits == 16 ? kShownOn16
                                    : c.displayBits == 8  ? kShownOn8
                                                          : kShownOn4;
    const std::vector<Rgb> shot = w.snapshot();
    // Column 0 and columns 9 to 11 border the line. They must stay black, which shows that a line
    // beginning at an odd column does not spill into its neighbours, even with two pixels to a
    // byte.
    EXPECT_EQ(kBlack, shot[0]);
    for (int x = 0; x < 8; ++x) {
        const Rgb expected = kLine[x] < 6 ? shown[kLine[x]] : kBlack;
        EXPECT_EQ(expected, shot[1 + x]) << "pixel " << x;
    }
    for (int x = 9; x < 12; ++x) EXPECT_EQ(kBlack, shot[x]);
    // The line counts as one draw however it was converted, and the fill at the start adds
    // nothing.
    EXPECT_EQ(1u, Win16DrawCount(w.display));
}

INSTANTIATE_TEST_SUITE_P(Modes, DibColours,
                         ::testing::Values(ColourCase{24, 4}, ColourCase{24, 8}, ColourCase{24, 24}, ColourCase{16, 4},
                                           ColourCase{16, 8}, ColourCase{16, 24}, ColourCase{8, 4}, ColourCase{8, 8},
                                           ColourCase{8, 24}, ColourCase{4, 4}, ColourCase{4, 8}, ColourCase{4, 24}),
                         [](const ::testing::TestParamInfo<ColourCase>& info) {
                             return "display" + std::to_string(info.param.displayBits) + "_dib" +
                                    std::to_string(info.param.dibBits);
                         });

// Guards against a colour match that treats close colours as equal.
TEST(DibColours, NearestColourIsExactForNeighbouringColours) {
    // Pairs of greys that differ by a few levels but have different nearest
    // colours: on 4 bits 160 is as near 128 as 192 (the lower index wins)
    // and 167 is nearer 192; on 8 bits 144 is nearer 128 and 151 nearer the
    // static (160, 160, 164).
    struct Case {
        int bpp;
        uint8_t a, b;
        Rgb nearA, nearB;
    };
    for (const Case& c :
         {Case{4, 160, 167, {128, 128, 128}, {192, 192, 192}}, Case{8, 144, 151, {128, 128, 128}, {160, 160, 164}}}) {
        World w(c.bpp, 4, 1);
        const BITMAPINFO info = dibHeader(4, 1, 24);
        // The two greys alternate, so each lookup follows one for a close neighbour with another
        // answer. Four pixels take 12 bytes, a multiple of four, and need no padding.
        const uint8_t bgr[12] = {c.a, c.a, c.a, c.b, c.b, c.b, c.a, c.a, c.a, c.b, c.b, c.b};
        ASSERT_EQ(1, SetDIBitsToDevice(w.dc, 0, 0, 4, 1, 0, 0, 0, 1, bgr, &info, DIB_RGB_COLORS));
        // Distances by squares: on 4 bits 160 is 32 from both greys, and 167 is 39 from 128 but 25
        // from 192. On 8 bits 144 gives 768 to grey 128 against 912 to (160, 160, 164), and 151
        // gives 1587 against 331.
        const std::vector<Rgb> expected = {c.nearA, c.nearB, c.nearA, c.nearB};
        EXPECT_EQ(expected, w.snapshot()) << c.bpp;
    }
}

TEST(DibColours, SixteenColourLinesAtEveryNibbleAlignment) {
    // The VGA colour table, as the 16-colour line header carries it.
    World w(4, 12, 1);
    BITMAPINFO info = dibHeader(9, 1, 4);
    for (int i = 0; i < 16; ++i) info.bmiColors[i] = quad(gditest::kVga[i]);
    const uint8_t bits[8] = {0x12, 0x34, 0x56, 0x78, 0x90};  // pixels 1..9, then 0
    // The loops pair even and odd source columns with even and odd destinations, and let lines end
    // on either nibble. Width stops at 9 - xSrc so that the source stays inside the nine pixels.
    for (int16_t xSrc = 0; xSrc < 2; ++xSrc)
        for (int16_t x = 0; x < 4; ++x)
            for (int16_t width = 1; width <= 9 - xSrc; ++width) {
                // Repainting white before each draw removes the previous line, so a nibble touched
                // outside the new one differs from the background.
                Win16FillWindow(w.wnd, 255, 255, 255);
                ASSERT_EQ(1, SetDIBitsToDevice(w.dc, x, 0, width, 1, xSrc, 0, 0, 1, bits, &info, DIB_RGB_COLORS));
                const std::vector<Rgb> shot = w.snapshot();
                for (int px = 0; px < 12; ++px) {
                    const int c = xSrc + px - x;
                    // DIB column c holds index c + 1. With xSrc 1 and x 2, window pixel 2 is
                    // column 1 and shows index 2, the low nibble of 0x12.
                    const Rgb expected = (px >= x && px < x + width) ? gditest::kVga[(c + 1) % 10] : Rgb{255, 255, 255};
                    ASSERT_EQ(expected, shot[px])
                        << "xSrc " << xSrc << " x " << x << " width " << width << " at " << px;
                }
            }
}

TEST(DibColours, AChangedColourTableIsTakenUp) {
    World w(8, 1, 1);
    BITMAPINFO info = dibHeader(1, 1, 8, 1);
    const uint8_t bits[4] = {0, 0, 0, 0};
    info.bmiColors[0] = quad(Rgb{255, 0, 0});
    SetDIBitsToDevice(w.dc, 0, 0, 1, 1, 0, 0, 0, 1, bits, &info, DIB_RGB_COLORS);
    EXPECT_EQ((Rgb{255, 0, 0}), w.at(0, 0));
    // The header, the bits and the address of the BITMAPINFO are unchanged; the table entry alone
    // differs. A conversion remembered by any of those three would still show red.
    info.bmiColors[0] = quad(Rgb{0, 0, 255});
    SetDIBitsToDevice(w.dc, 0, 0, 1, 1, 0, 0, 0, 1, bits, &info, DIB_RGB_COLORS);
    EXPECT_EQ((Rgb{0, 0, 255}), w.at(0, 0));
    // Index 1 is red while the table has two entries, black once it has one.
    const uint8_t one[4] = {1, 0, 0, 0};
    info.bmiColors[1] = quad(Rgb{255, 0, 0});
    info.bmiHeader.biClrUsed = 2;
    SetDIBitsToDevice(w.dc, 0, 0, 1, 1, 0, 0, 0, 1, one, &info, DIB_RGB_COLORS);
    EXPECT_EQ((Rgb{255, 0, 0}), w.at(0, 0));
    // Entry 1 still holds red. The smaller count is what makes index 1 black, so the count must
    // take part in deciding whether an earlier conversion still fits.
    info.bmiHeader.biClrUsed = 1;
    SetDIBitsToDevice(w.dc, 0, 0, 1, 1, 0, 0, 0, 1, one, &info, DIB_RGB_COLORS);
    EXPECT_EQ(kBlack, w.at(0, 0));
}

// --- row padding ----------------------------------------------------------

class DibPadding : public ::testing::TestWithParam<int> {};

TEST_P(DibPadding, RowsArePaddedToFourBytesAndNoMoreIsRead) {
    const int bitsPerPixel = GetParam();
    // At 8 and 24 bits these widths leave one to three bytes of padding. At 4 bits width 7 fills
    // its four bytes exactly, and the odd widths leave the last low nibble unused.
    for (int width : {1, 2, 3, 5, 7, 9}) {
        constexpr int kRows = 3;
        World w(24, 9, kRows);
        BITMAPINFO info = dibHeader(width, kRows, bitsPerPixel);
        // Colour of a pixel: value (c + 3r) mod 16, made distinct per value.
        auto colourOf = [](int v) { return Rgb{v * 15, 255 - v * 15, (v * 40) & 255}; };
        // Red and green of each colour add up to 255, so no drawn pixel can be mistaken for the
        // black background.
        for (int v = 0; v < 16; ++v) info.bmiColors[v] = quad(colourOf(v));
        const size_t stride = dibStride(width, bitsPerPixel);
        std::vector<uint8_t> bits(stride * kRows);  // exactly, so an overread is caught
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < width; ++c) {
                // Each row starts three values further on than the one below it, so reading with a
                // wrong stride gives wrong colours.
                const int v = (c + 3 * r) % 16;
                uint8_t* row = &bits[r * stride];
                // Two columns share a byte, so the value is merged with OR. This relies on the
                // vector starting out as zeros.
                if (bitsPerPixel == 4)
                    row[c / 2] |= static_cast<uint8_t>((c % 2) ? v : v << 4);
                else if (bitsPerPixel == 8)
                    row[c] = static_cast<uint8_t>(v);
                else {
                    const Rgb col = colourOf(v);
                    row[3 * c] = static_cast<uint8_t>(col.b);
                    row[3 * c + 1] = static_cast<uint8_t>(col.g);
                    row[3 * c + 2] = static_cast<uint8_t>(col.r);
                }
            }
        ASSERT_EQ(kRows, SetDIBitsToDevice(w.dc, 0, 0, static_cast<int16_t>(width), kRows, 0, 0, 0, kRows, bits.data(),
                                           &info, DIB_RGB_COLORS));
        const std::vector<Rgb> shot = w.snapshot();
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < 9; ++x) {
                const int r = kRows - 1 - y;
                const Rgb expected = x < width ? colourOf((x + 3 * r) % 16) : kBlack;
                EXPECT_EQ(expected, shot[y * 9 + x]) << "width " << width << " at " << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, DibPadding, ::testing::Values(4, 8, 24));

// --- refusals and hostile input -------------------------------------------

TEST(DibRefusals, HeadersThatDoNotDescribeABottomUpRgbDib) {
    World w(24, 4, 4);
    // Large enough for 4 x 4 pixels even at 32 bits, the deepest format tried here.
    const uint8_t bits[64] = {};
    // A name for the failure message and a function that damages one header field. Lambdas without
    // captures convert to the plain function pointer.
    struct Bad {
        const char* what;
        void (*spoil)(BITMAPINFO&);
    };
    const Bad cases[] = {
        {"core header size", [](BITMAPINFO& i) { i.bmiHeader.biSize = 12; }},
        {"larger header", [](BITMAPINFO& i) { i.bmiHeader.biSize = 124; }},
        {"two planes", [](BITMAPINFO& i) { i.bmiHeader.biPlanes = 2; }},
        {"1 bit", [](BITMAPINFO& i) { i.bmiHeader.biBitCount = 1; }},
        {"16 bits", [](BITMAPINFO& i) { i.bmiHeader.biBitCount = 16; }},
        {"32 bits", [](BITMAPINFO& i) { i.bmiHeader.biBitCount = 32; }},
        {"run-length", [](BITMAPINFO& i) { i.bmiHeader.biCompression = 1; }},
        {"zero width", [](BITMAPINFO& i) { i.bmiHeader.biWidth = 0; }},
        {"negative width", [](BITMAPINFO& i) { i.bmiHeader.biWidth = -4; }},
        {"zero height", [](BITMAPINFO& i) { i.bmiHeader.biHeight = 0; }},
        {"top-down", [](BITMAPINFO& i) { i.bmiHeader.biHeight = -4; }},
    };
    for (const Bad& b : cases) {
        // The header is rebuilt for each case, so damage does not add up and a refusal can be put
        // down to a single field.
        BITMAPINFO info = dibHeader(4, 4, 8);
        b.spoil(info);
        EXPECT_EQ(0, SetDIBitsToDevice(w.dc, 0, 0, 4, 4, 0, 0, 0, 4, bits, &info, DIB_RGB_COLORS)) << b.what;
    }
    const BITMAPINFO good = dibHeader(4, 4, 8);
    EXPECT_EQ(0, SetDIBitsToDevice(w.dc, 0, 0, 4, 4, 0, 0, 0, 4, bits, &good, 1)) << "palette indices";
    EXPECT_EQ(0, SetDIBitsToDevice(w.dc, 0, 0, 4, 4, 0, 0, 0, 4, nullptr, &good, DIB_RGB_COLORS));
    EXPECT_EQ(0, SetDIBitsToDevice(w.dc, 0, 0, 4, 4, 0, 0, 0, 4, bits, nullptr, DIB_RGB_COLORS));
    // A negative width is refused with 0, unlike the zero width among the placements, which draws
    // nothing but reports its lines.
    EXPECT_EQ(0, SetDIBitsToDevice(w.dc, 0, 0, -4, 4, 0, 0, 0, 4, bits, &good, DIB_RGB_COLORS));
    EXPECT_EQ(0, SetDIBitsToDevice(w.dc, 0, 0, 4, 4, 0, 0, 0, 0, bits, &good, DIB_RGB_COLORS)) << "no scan lines";
    EXPECT_EQ(0, SetDIBitsToDevice(0, 0, 0, 4, 4, 0, 0, 0, 4, bits, &good, DIB_RGB_COLORS));
    for (const Rgb& px : w.snapshot()) EXPECT_EQ(kBlack, px);
    // The same arguments without a flaw are accepted, so the refusals above come from what was
    // changed and not from the common setup.
    EXPECT_EQ(4, SetDIBitsToDevice(w.dc, 0, 0, 4, 4, 0, 0, 0, 4, bits, &good, DIB_RGB_COLORS));
}

TEST(DibHostile, HugeHeaderSizesReadOnlyWhatIsDrawn) {
    // One row of 16 true-colour pixels in a buffer of exactly 48 bytes, under
    // headers claiming enormous DIBs: only the drawn pixels may be read.
    World w(24, 16, 2);
    std::vector<uint8_t> row(48);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 5 + 1);
    // At 0x7FFFFFFF pixels of 24 bits a row's size in bits no longer fits 32 bits, and neither
    // does the size of the whole DIB. Width 16 is the honest case, whose stride is exactly 48.
    for (int32_t width : {16, 70000, 0x7FFFFFFF})
        for (int32_t height : {1, 480, 0x7FFFFFFF}) {
            const BITMAPINFO info = dibHeader(width, height, 24);
            EXPECT_EQ(1, SetDIBitsToDevice(w.dc, 0, 1, 16, 1, 0, 0, 0, 1, row.data(), &info, DIB_RGB_COLORS))
                << width << " x " << height;
            // The last pixel uses the buffer's last three bytes, 226, 231 and 236, blue first.
            // Checking it proves that the line was read right up to its end.
            EXPECT_EQ((Rgb{row[47], row[46], row[45]}), w.at(15, 1));
            // The start scan line picks which DIB row the bits begin with;
            // drawn with a source rectangle of that row, nothing else is read.
            EXPECT_EQ(height > 7 ? 1 : 0,
                      SetDIBitsToDevice(w.dc, 0, 0, 16, 1, 0, 7, 7, 1, row.data(), &info, DIB_RGB_COLORS));
        }
    EXPECT_EQ((Rgb{row[2], row[1], row[0]}), w.at(0, 0));
}

TEST(DibHostile, ColourCountsBeyondTheTableAreClamped) {
    World w(24, 2, 1);
    // 17 is one past what four bits can address, and 0xFFFFFFFF overflows 32 bits once multiplied
    // by the entry size.
    for (uint32_t used : {17u, 1000u, 0xFFFFFFFFu}) {
        BITMAPINFO info = dibHeader(2, 1, 4, used);
        // Entry 15 is the last one a 4-bit pixel can name. Entry 16 gets a different colour, so a
        // table shifted by one would be noticed.
        info.bmiColors[15] = quad(Rgb{1, 2, 3});
        info.bmiColors[16] = quad(Rgb{200, 200, 200});
        // The high nibble makes pixel 0 index 15, the entry that a count cut too short would lose.
        const uint8_t bits[4] = {0xF0, 0, 0, 0};
        EXPECT_EQ(1, SetDIBitsToDevice(w.dc, 0, 0, 2, 1, 0, 0, 0, 1, bits, &info, DIB_RGB_COLORS)) << used;
        EXPECT_EQ((Rgb{1, 2, 3}), w.at(0, 0)) << used;
    }
}

TEST(DibTargets, MemoryBitmapsReceiveDevicePixels) {
    World w(16, 4, 1);
    MemoryBitmap mem(w.dc, 3, 1);
    const BITMAPINFO info = dibHeader(3, 1, 24);
    const uint8_t bgr[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};  // red, green, blue
    // The target is a bitmap made for a 16-bit display, so the true-colour pixels are converted to
    // that display's format, not kept at 24 bits.
    ASSERT_EQ(1, SetDIBitsToDevice(mem.dc, 0, 0, 3, 1, 0, 0, 0, 1, bgr, &info, DIB_RGB_COLORS));
    uint8_t words[6] = {};
    ASSERT_EQ(6, GetBitmapBits(mem.bitmap, 6, words));
    // The 5-6-5 words are 0xF800, 0x07E0 and 0x001F, each with its low byte first.
    const uint8_t expected[6] = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00};
    EXPECT_TRUE(std::equal(words, words + 6, expected));
    // Drawing into a memory bitmap does not touch the display, so its count stays at zero.
    EXPECT_EQ(0u, Win16DrawCount(w.display));

    const HDC fresh = CreateCompatibleDC(w.dc);  // its 1 x 1 monochrome bitmap
    // A monochrome target is refused, although the same bits and header were accepted above.
    EXPECT_EQ(0, SetDIBitsToDevice(fresh, 0, 0, 3, 1, 0, 0, 0, 1, bgr, &info, DIB_RGB_COLORS));
    DeleteDC(fresh);
}

}  // namespace
