// Bitmap headers for the display modes, the mixed-colour palette and headers
// handed over by the caller.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/memory.h>

#include "engine_state.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using rastel::State;

// Each test starts from a zeroed State whose DibInfo is pure garbage, so a member that a builder
// skips still reads 0xCD bytes and fails its comparison. SetUp is also called by hand inside
// loops, to give each table case the same start.
class BitmapHeaders : public ::testing::Test {
protected:
    // The order matters: the garbage goes in last, because clearing State also clears DibInfo and
    // would wipe it out.
    void SetUp() override {
        std::memset(&State, 0, sizeof State);
        XINITSQRTBL();
        // Garbage everywhere, so that every member a builder writes shows.
        std::memset(&State.DibInfo, 0xCD, sizeof State.DibInfo);
    }
};

// Returns a reference into the global State rather than a copy, so a reference taken earlier sees
// whatever the next builder or SetUp writes.
const BITMAPINFOHEADER& header() { return State.DibInfo.bmiHeader; }

// The members follow the blue-first order of RGBQUAD, so literals read {blue, green, red,
// reserved}, while the palette calls take red first. They are ints so that failures print numbers,
// where bytes would print as characters.
struct Quad {
    int blue, green, red, reserved;
    bool operator==(const Quad&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Quad& q) {
    return os << "(b " << q.blue << ", g " << q.green << ", r " << q.red << ", res " << q.reserved << ")";
}
// Takes a copy of one colour table entry; i must lie in 0..255, the extent of the table.
Quad colour(int i) {
    const RGBQUAD& q = State.DibInfo.bmiColors[i];
    return {q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved};
}
// Must match the byte SetUp fills DibInfo with; an entry equal to this has not been written since.
const Quad kGarbage{0xCD, 0xCD, 0xCD, 0xCD};

// The image size expected is that of a single line, unpadded and whatever the height: 641 pixels
// at 4 bits give 320 bytes, rounded down, and 640 pixels at 24 bits give 640 * 3 = 1920.
TEST_F(BitmapHeaders, BuildersWriteTheWholeHeader) {
    struct Case {
        const char* name;
        int16_t (*build)(int32_t, int32_t);
        int32_t width, height;
        // Kept apart from the width passed in because INITVGADIB stores a reduced one: 641 becomes
        // 640, 70000 becomes 70000 - 65536 = 4464, and -2 (low word 0xFFFE) becomes 0x7FFE. Its
        // image size still comes from the full width, 70000 / 2 = 35000, with -2 halved as an
        // unsigned value to 0x7FFFFFFF.
        int32_t biWidth;
        unsigned bitCount;
        std::uint32_t sizeImage, clrUsed;
    };
    const Case cases[] = {
        {"INITVGADIB odd width", INITVGADIB, 641, 480, 640, 4, 320, 16},
        {"INITVGADIB wide", INITVGADIB, 70000, 1, 4464, 4, 35000, 16},
        {"INITVGADIB even", INITVGADIB, 32766, 2, 32766, 4, 16383, 16},
        {"INITVGADIB negative", INITVGADIB, -2, 3, 0x7FFE, 4, 0x7FFFFFFF, 16},
        {"INITVGA16DIB odd width", INITVGA16DIB, 641, 480, 641, 4, 320, 16},
        {"INITVGA16DIB wide", INITVGA16DIB, 70000, -5, 70000, 4, 35000, 16},
        {"INITSVGADIB", INITSVGADIB, 641, 480, 641, 8, 641, 256},
        {"INITTRUDIB", INITTRUDIB, 640, 480, 640, 24, 1920, 0},
        {"INITTRUDIB wide", INITTRUDIB, 70000, 1, 70000, 24, 210000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the garbage, as values left by the previous builder, such as a biSize of 40,
        // would hide a member that this one fails to write.
        SetUp();
        c.build(c.width, c.height);
        const BITMAPINFOHEADER& h = header();
        EXPECT_EQ(40u, h.biSize);
        EXPECT_EQ(c.biWidth, h.biWidth);
        EXPECT_EQ(c.height, h.biHeight);
        EXPECT_EQ(1u, h.biPlanes);
        EXPECT_EQ(c.bitCount, h.biBitCount);
        EXPECT_EQ(BI_RGB, h.biCompression);
        EXPECT_EQ(c.sizeImage, h.biSizeImage);
        EXPECT_EQ(1440, h.biXPelsPerMeter);
        EXPECT_EQ(1440, h.biYPelsPerMeter);
        EXPECT_EQ(c.clrUsed, h.biClrUsed);
        EXPECT_EQ(0u, h.biClrImportant);
        // The builders write no further than the colours they describe.
        if (c.clrUsed < 256) {
            // Looks at the first entry past the described colours, which is entry 0 for the 24-bit
            // header. With 256 colours there is no such entry, hence the condition.
            EXPECT_EQ(kGarbage, colour(static_cast<int>(c.clrUsed)));
        }
    }
}

// Red rises with the index while green falls, so swapped components or a shifted index show up.
// Entry 3 is stored as red 3, green 252, blue 7 and must appear as {7, 252, 3, 4}, without the
// scaling by 4 that INITSVGADIB applies.
TEST_F(BitmapHeaders, SixteenColoursFromThePaletteAreTakenAsStored) {
    for (int i = 0; i < 256; ++i)
        SAVEDACTBL24(static_cast<int16_t>(i), static_cast<int16_t>(255 - i), 7, static_cast<int16_t>(i));
    INITVGA16DIB(8, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ((Quad{7, 255 - i, i, 4}), colour(i)) << i;
    for (int i = 16; i < 256; ++i) EXPECT_EQ(kGarbage, colour(i)) << i;
}

TEST_F(BitmapHeaders, VgaHeaderCarriesTheSixteenVgaColours) {
    // blue, green, red, reserved
    const Quad vga[16] = {{0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
                          {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {128, 128, 128, 0},
                          {192, 192, 192, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
                          {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};
    std::memset(State.DacRed, 9, 256);  // the palette plays no part
    INITVGADIB(8, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga[i], colour(i)) << i;
    for (int i = 16; i < 256; ++i) EXPECT_EQ(kGarbage, colour(i)) << i;
}

// Components are multiplied by 4 and cut to a byte: 63 gives 252, but 64 gives 256, which wraps to
// 0, and 65 gives 4. The reserved byte is 0 for slots 0..9 and 246..255 and 4 for those between,
// so the cases sit on both sides of each boundary.
TEST_F(BitmapHeaders, PaletteHeaderScalesToEightBitsAndMarksStaticSlots) {
    struct Case {
        int entry;
        int red, green, blue;
        Quad expected;
    };
    const Case cases[] = {
        {5, 63, 32, 0, {0, 128, 252, 0}},   {10, 63, 32, 0, {0, 128, 252, 4}}, {9, 1, 2, 3, {12, 8, 4, 0}},
        {245, 1, 2, 3, {12, 8, 4, 4}},      {246, 1, 2, 3, {12, 8, 4, 0}},     {255, 63, 63, 63, {252, 252, 252, 0}},
        {128, 255, 64, 65, {4, 0, 252, 4}},  // 8-bit values wrap modulo 256
        {0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        State.DacRed[c.entry] = static_cast<std::uint8_t>(c.red);
        State.DacGreen[c.entry] = static_cast<std::uint8_t>(c.green);
        State.DacBlue[c.entry] = static_cast<std::uint8_t>(c.blue);
    }
    INITSVGADIB(16, 1);
    for (const Case& c : cases) EXPECT_EQ(c.expected, colour(c.entry)) << "entry " << c.entry;
    // Covers the slots the cases left at zero too, since the marking depends on the index and not
    // on the colour.
    for (int i = 0; i < 256; ++i) {
        const int reserved = (i < 10 || i > 245) ? 0 : 4;
        EXPECT_EQ(reserved, colour(i).reserved) << i;
    }
}

// The 8-bit header is built first so that the table holds real colours; the final check on entry
// 30 (20 * 4 = 80) proves the compared table was not just garbage.
TEST_F(BitmapHeaders, TrueColourHeaderLeavesTheColourTableAlone) {
    State.DacGreen[30] = 20;
    INITSVGADIB(640, 480);
    const BITMAPINFO before = State.DibInfo;
    INITTRUDIB(640, 480);
    EXPECT_EQ(1920u, header().biSizeImage);
    EXPECT_EQ(0, std::memcmp(before.bmiColors, State.DibInfo.bmiColors, sizeof before.bmiColors));
    EXPECT_EQ((Quad{0, 80, 0, 4}), colour(30));
}

// Entry 16 * h + l holds the average of VGA colours h and l, reduced to 6 bits. Entry 120 is 7
// with 8: (128 + 192) / 2 = 160, and 160 / 4 = 40. Divisions round down, so black with white gives
// 127 and then 31.
TEST_F(BitmapHeaders, MixedPaletteAveragesPairsOfVgaColours) {
    struct Case {
        int entry;
        int red, green, blue;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {255, 63, 63, 63},
        {15, 31, 31, 31},
        {240, 31, 31, 31},
        {119, 32, 32, 32},
        {136, 48, 48, 48},
        {120, 40, 40, 40},
        {135, 40, 40, 40},
        {17, 32, 0, 0},
        {9 * 17, 63, 0, 0},
        {16 * 1 + 9, 47, 0, 0},  // (128 + 255) / 2 = 191
        {16 * 12 + 14, 0, 31, 63},
    };
    // Nonzero markers, so that clearing the flags or the table would be noticed as well as filling
    // them.
    std::memset(State.ColorFlags, 2, 256);
    std::memset(State.Lut2, 0x77, 512);
    INITVGADIBLUT();
    for (const Case& c : cases) {
        EXPECT_EQ(c.red, State.DacRed[c.entry]) << c.entry;
        EXPECT_EQ(c.green, State.DacGreen[c.entry]) << c.entry;
        EXPECT_EQ(c.blue, State.DacBlue[c.entry]) << c.entry;
    }
    const rastel::VgaColours& vga = rastel::VgaColorTable;
    // Swapping h and l must not change the mixture, and a colour mixed with itself (entry 17 * h)
    // must come out as that colour divided by 4.
    for (int h = 0; h < 16; ++h) {
        for (int l = 0; l < 16; ++l) {
            EXPECT_EQ(State.DacRed[16 * h + l], State.DacRed[16 * l + h]) << h << "," << l;
            EXPECT_EQ(State.DacGreen[16 * h + l], State.DacGreen[16 * l + h]) << h << "," << l;
            EXPECT_EQ(State.DacBlue[16 * h + l], State.DacBlue[16 * l + h]) << h << "," << l;
        }
        EXPECT_EQ(vga.Red[h] / 4, State.DacRed[17 * h]) << h;
        EXPECT_EQ(vga.Green[h] / 4, State.DacGreen[17 * h]) << h;
        EXPECT_EQ(vga.Blue[h] / 4, State.DacBlue[17 * h]) << h;
    }
    // Neither the flags nor the look-up tables are touched.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(2, State.ColorFlags[i]);
    EXPECT_EQ(0x77, State.Lut2[300]);
    EXPECT_EQ(200, State.Lut[200]);
}

// A matched image colour lands on the mixed entry of the two VGA colours.
TEST_F(BitmapHeaders, MatchingAgainstTheMixedPaletteFindsTheMixture) {
    // SetUp leaves no entry flagged, so the search may choose among all 256 mixtures. The target
    // 160 is shifted down to 40, which entries 120 and 135 both match exactly.
    INITVGADIBLUT();
    const int found = XBESTCMATCH(160, 160, 160);  // between the 128 and 192 greys
    EXPECT_EQ(16 * 8 + 7, found);                  // the later of the two equal entries, 7 with 8 and 8 with 7
    EXPECT_EQ(40, State.DacRed[16 * 7 + 8]);
}

// Adds registered segments to the fixture, so that a local structure can be handed over through a
// far pointer as a caller would do it.
class PassedHeader : public BitmapHeaders {
protected:
    // Segments are registered globally and outlive the test body, so they are released here, which
    // also happens after a failed assertion. The fault count is reset so that faults from one test
    // do not show up in the next.
    void TearDown() override {
        for (std::uint16_t s : selectors) Win16UnregisterSegment(s);
        Win16ResetFaults();
    }
    // The size is the limit the pointer is checked against and may be less than the object behind
    // it. The memory stays the caller's and must live as long as the pointer is used.
    FarPtr segment(void* base, std::uint32_t size) {
        const std::uint16_t s = Win16RegisterSegment(base, size);
        selectors.push_back(s);
        return MAKE_FAR(s, 0);
    }
    std::vector<std::uint16_t> selectors;
};

// Header and first colour lie back to back, 40 + 4 bytes, just as in BITMAPINFO, which allows a
// single 44-byte comparison. The bytes after them stand where a second colour would be.
struct Passed {
    BITMAPINFOHEADER header;
    RGBQUAD first;
    unsigned char after[20];
};

// Claims two colours, so code that trusted biClrUsed would also copy the 0xEE bytes after the
// first one. That value differs from the 0xCD garbage, so such a copy is visible.
Passed monochromeHeader() {
    Passed p{};
    p.header.biSize = 40;
    p.header.biWidth = 33;
    p.header.biHeight = -7;
    p.header.biPlanes = 1;
    p.header.biBitCount = 1;
    p.header.biClrUsed = 2;
    p.first = {1, 2, 3, 4};
    std::memset(p.after, 0xEE, sizeof p.after);
    return p;
}

TEST_F(PassedHeader, CopiesTheHeaderAndTheFirstColourOnly) {
    Passed p = monochromeHeader();
    // Taken before the call, as entries 1 to 255 must still equal it afterwards.
    const BITMAPINFO before = State.DibInfo;
    PASSDIBINFO(segment(&p, sizeof p));
    EXPECT_EQ(0, std::memcmp(&State.DibInfo, &p, 44));
    EXPECT_EQ(1u, header().biBitCount);
    EXPECT_EQ((Quad{1, 2, 3, 4}), colour(0));
    EXPECT_EQ(0, std::memcmp(&before.bmiColors[1], &State.DibInfo.bmiColors[1], 255 * sizeof(RGBQUAD)));
    EXPECT_EQ(0u, Win16FaultCount());
}

TEST_F(PassedHeader, PointersThatDoNotCoverFortyFourBytesCopyNothing) {
    Passed p = monochromeHeader();
    struct Case {
        const char* name;
        FarPtr pointer;
    };
    // Both segments cover the same memory and differ only in their limit. One byte into the
    // 44-byte segment leaves 43 bytes, so that pointer has to be refused just like the shorter
    // segment.
    const FarPtr exact = segment(&p, 44);
    const FarPtr short43 = segment(&p, 43);
    const Case cases[] = {
        {"null", 0},
        {"one byte short", short43},
        {"starting one byte in", exact + 1},
        {"offset at the end", exact + 44},
        {"offset far beyond", exact + 0xFFF0},
        {"unknown selector", MAKE_FAR(0xFFF8, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const BITMAPINFO before = State.DibInfo;
        PASSDIBINFO(c.pointer);
        EXPECT_EQ(0, std::memcmp(&before, &State.DibInfo, sizeof before));
    }
    // The counterpart to the refusals: from a fresh start the untouched pointer does copy, so it
    // was the altered pointers and not the data that stopped the others.
    SetUp();
    PASSDIBINFO(exact);
    EXPECT_EQ(33, header().biWidth);
}

}  // namespace
