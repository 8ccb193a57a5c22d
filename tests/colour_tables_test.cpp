// Palette, flags, look-up tables, squares, colour depth and transparency.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/memory.h>

#include "engine_state.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

using rastel::State;

// Calls the library's colour exports and checks both what they return and what they leave in the
// fields of State, which the tests also write directly to plant inputs. The fixture wipes State
// and rebuilds its tables before each test, and several loops call SetUp again so that every case
// starts from the same contents. Rgb, entry and setEntry carry colours in and out of the three
// palette arrays, while Tables copies the tables before and after a call to count the bytes it
// changed. The FixedColourTables tests read constant tables and need no fixture.
class ColourTables : public ::testing::Test {
protected:
    void SetUp() override {
        // State is global and outlives each test, so it is wiped first. The wipe has to come
        // before XINITSQRTBL, or it would clear the mapping and squares which that call stores.
        std::memset(&State, 0, sizeof State);
        XINITSQRTBL();
    }
};

struct Rgb {
    // Kept as int, so a failure message prints numbers; 8-bit components would be streamed as
    // characters.
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// The index is not masked here, so callers must pass 0 to 255; the tests that use wrapped indices
// reduce them first.
Rgb entry(int i) { return {State.DacRed[i], State.DacGreen[i], State.DacBlue[i]}; }

void setEntry(int i, Rgb c) {
    State.DacRed[i] = static_cast<std::uint8_t>(c.red);
    State.DacGreen[i] = static_cast<std::uint8_t>(c.green);
    State.DacBlue[i] = static_cast<std::uint8_t>(c.blue);
}

// It sits in the same namespace as Rgb, which is how googletest finds it when it prints a failed
// comparison.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// A snapshot of every colour table, to show that a call touched only what it
// should.
struct Tables {
    // The tables lie end to end in the order take() adds them, so the same position in two
    // snapshots stands for the same table byte.
    std::vector<std::uint8_t> bytes;
    static Tables take() {
        Tables t;
        auto add = [&](const void* p, std::size_t n) {
            // The old size is where the new piece starts. The address for the copy is formed only
            // after the resize, because growing the vector may move its storage.
            const std::size_t at = t.bytes.size();
            t.bytes.resize(at + n);
            std::memcpy(&t.bytes[at], p, n);
        };
        add(State.DacRed, 256);
        add(State.DacGreen, 256);
        add(State.DacBlue, 256);
        add(State.ColorFlags, 256);
        add(State.SquareTable, sizeof State.SquareTable);
        add(State.Lut, 512);
        add(State.BmpLut, 512);
        add(State.Lut2, 512);
        add(State.BmpLut2, 512);
        return t;
    }
    // Counts bytes, not entries or writes: storing the value already there counts as 0, so tests
    // must write something different from the current contents. Both snapshots must come from
    // take(), which gives them equal lengths.
    std::size_t differences(const Tables& other) const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) n += bytes[i] != other.bytes[i];
        return n;
    }
};

TEST(FixedColourTables, SystemColoursAreSixtyBytesOfSixBitTriples) {
    const std::array<std::uint8_t, 60> expected = {0,  0,  0,  47, 0,  0,  0,  47, 0,  47, 47, 0,  0,  0,  47,
                                                   47, 0,  47, 0,  47, 47, 47, 47, 47, 47, 54, 47, 41, 50, 59,
                                                   63, 63, 63, 0,  63, 63, 63, 0,  63, 0,  0,  63, 63, 63, 0,
                                                   0,  63, 0,  63, 0,  0,  32, 32, 32, 40, 40, 41, 63, 62, 59};
    // Fixes the size at twenty colours of three bytes, so the comparison below covers the whole
    // table and reads nothing past its end.
    static_assert(sizeof rastel::SystemColorTable == 60);
    EXPECT_EQ(0, std::memcmp(rastel::SystemColorTable, expected.data(), expected.size()));
}

TEST(FixedColourTables, VgaColoursAreStoredBlueThenGreenThenRed) {
    // red, green, blue of the sixteen VGA colours
    const int rgb[16][3] = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
                            {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
                            {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    static_assert(sizeof rastel::VgaColorTable == 48);
    // Read as raw bytes, so the test pins the storage order whatever the members are called.
    // Colour 1, {128, 0, 0}, has its blue 0 at byte 1, its green 0 at byte 17 and its red 128 at
    // byte 33.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&rastel::VgaColorTable);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(rgb[i][2], bytes[i]) << "blue of " << i;
        EXPECT_EQ(rgb[i][1], bytes[16 + i]) << "green of " << i;
        EXPECT_EQ(rgb[i][0], bytes[32 + i]) << "red of " << i;
    }
}

TEST_F(ColourTables, InitialiseSetsIdentityMappingSquaresAndNoFlags) {
    // SetUp has already initialised State once, so recognisable bytes are planted before a second
    // call. Without them, an entry set to 0 and one left alone after the wipe would look the same.
    std::memset(State.ColorFlags, 1, 256);
    std::memset(State.Lut, 0xAA, 512);
    std::memset(State.BmpLut, 0xBB, 512);
    std::memset(State.Lut2, 0xCC, 512);
    std::memset(State.BmpLut2, 0xDD, 512);
    std::memset(State.DacGreen, 0x11, 256);
    XINITSQRTBL();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(i, GETCOLORLUTIDX(static_cast<int16_t>(i)));
        EXPECT_EQ(i * i, LOADSQR(static_cast<int16_t>(i)));
        EXPECT_EQ(0, READCOLORFLAG(static_cast<int16_t>(i)));
        // the X halves, the second pair of tables and the palette keep their contents
        EXPECT_EQ(0xAA, State.Lut[256 + i]);
        EXPECT_EQ(0xBB, State.BmpLut[256 + i]);
        EXPECT_EQ(0xCC, State.Lut2[i]);
        EXPECT_EQ(0xDD, State.BmpLut2[256 + i]);
        EXPECT_EQ(0x11, State.DacGreen[i]);
    }
    EXPECT_EQ(225, LOADSQR(15));
    // 65025 fits in sixteen unsigned bits but not in sixteen signed ones, so this would catch a
    // square coming back negative.
    EXPECT_EQ(65025, LOADSQR(255));
    // MatchIndex holds the result of the latest LOADSQR, so this check has to follow the call for
    // 255 directly.
    EXPECT_EQ(65025, State.MatchIndex);
}

TEST_F(ColourTables, LutPointersReachTheFourTablesThroughTheSelectorTable) {
    std::uint8_t* const tables[4] = {State.Lut, State.BmpLut, State.Lut2, State.BmpLut2};
    for (int t = 0; t < 4; ++t) {
        // SetUp zeroed the pointers along with the rest of State, so the segments found here were
        // filled in by XINITSQRTBL.
        const FarPtr p = MAKE_FAR(State.LutPointers[t].Segment, State.LutPointers[t].Offset);
        EXPECT_NE(0u, State.LutPointers[t].Segment) << "table " << t;
        EXPECT_EQ(tables[t], Win16Resolve(p, rastel::kLutSize)) << "table " << t;
        // Asking for one byte more than the table must give null, which shows that the block
        // behind the selector ends exactly where the table does.
        EXPECT_EQ(nullptr, Win16Resolve(p, rastel::kLutSize + 1)) << "table " << t;
    }
    // Each is stored segment word first, then offset word.
    std::uint16_t words[2];
    std::memcpy(words, &State.LutPointers[1], sizeof words);
    EXPECT_EQ(FAR_SELECTOR(rastel::bufferAddresses().Lut[1]), words[0]);
    EXPECT_EQ(FAR_OFFSET(rastel::bufferAddresses().Lut[1]), words[1]);
    // Clears whatever the refused lookups above may have recorded, so it cannot show up in a later
    // fault count.
    Win16ResetFaults();
}

TEST_F(ColourTables, SavingAndLoadingUseTheTwoScales) {
    struct Case {
        const char* name;
        int16_t (*save)(int16_t, int16_t, int16_t, int16_t);
        int16_t red, green, blue;
        Rgb stored;
    };
    const Case cases[] = {
        {"6-bit from 8-bit", SAVEDACTBL, 255, 128, 3, {63, 32, 0}},
        {"6-bit, only the low byte counts", SAVEDACTBL, 256, 0x1FF, -1, {0, 63, 63}},
        {"6-bit, two low bits dropped", SAVEDACTBL, 7, 4, 252, {1, 1, 63}},
        {"8-bit unchanged", SAVEDACTBL24, 255, 128, 3, {255, 128, 3}},
        {"8-bit, only the low byte counts", SAVEDACTBL24, 256, 0x1FF, -1, {0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SAVEDACTBL takes the low byte of each component and drops its two low bits: 0x1FF
        // becomes 255 and then 63, and 7 becomes 1. SAVEDACTBL24 stops after the low byte.
        c.save(c.red, c.green, c.blue, 42);
        EXPECT_EQ(c.stored, entry(42));
        EXPECT_EQ(c.stored.red, LOADRED(42));
        EXPECT_EQ(c.stored.green, LOADGRN(42));
        EXPECT_EQ(c.stored.blue, LOADBLU(42));
        EXPECT_EQ(c.stored, (Rgb{State.CurRed, State.CurGreen, State.CurBlue}));
        // The scaled loads multiply by four whichever export saved the entry, and the result is
        // not cut to a byte: a stored 255 gives 1020.
        EXPECT_EQ(c.stored.red * 4, LOADRRED(42));
        EXPECT_EQ(c.stored.green * 4, LOADGGRN(42));
        EXPECT_EQ(c.stored.blue * 4, LOADBBLU(42));
    }
    // Going through the 6-bit scale loses the two low bits: 255 is stored as 63 and returns as
    // 252, while 128, a multiple of four, returns whole.
    SAVEDACTBL(255, 128, 3, 7);
    EXPECT_EQ(63, LOADRED(7));
    EXPECT_EQ(252, LOADRRED(7));
    EXPECT_EQ(128, LOADGGRN(7));
}

// A palette index is taken modulo 256, a look-up table index (X exports:
// 256 + index) modulo 512, so no index reaches outside its table: exactly
// one entry changes, the one so named.
TEST_F(ColourTables, IndicesOutsideTheTableWrapInsideIt) {
    struct Case {
        const char* name;
        // The lambdas fix every argument but the index and set only one palette component to a
        // non-zero value, so a correct call changes a single byte.
        void (*call)(int16_t index);
        const std::uint8_t* table;
        // The entry expected to change is (base + index) % entries. UPDATEXLUT with index 300
        // gives 556 % 512 = 44, so an X export can land in the plain half.
        unsigned base, entries;
    };
    const Case cases[] = {
        {"SAVEDACTBL", [](int16_t i) { SAVEDACTBL(0, 0, 200, i); }, State.DacBlue, 0, 256},
        {"SAVEDACTBL24", [](int16_t i) { SAVEDACTBL24(77, 0, 0, i); }, State.DacRed, 0, 256},
        {"WRITCOLORFLAG", [](int16_t i) { WRITCOLORFLAG(i, 9); }, State.ColorFlags, 0, 256},
        {"UPDATELUT", [](int16_t i) { UPDATELUT(i, 0x5A); }, State.Lut, 0, 512},
        {"UPDATEBMP", [](int16_t i) { UPDATEBMP(i, 0x5A); }, State.BmpLut, 0, 512},
        {"UPDATELUT2", [](int16_t i) { UPDATELUT2(i, 0x5A); }, State.Lut2, 0, 512},
        {"UPDATEBMP2", [](int16_t i) { UPDATEBMP2(i, 0x5A); }, State.BmpLut2, 0, 512},
        {"UPDATEXLUT", [](int16_t i) { UPDATEXLUT(i, 0x5A); }, State.Lut, 256, 512},
        {"UPDATEXBMP", [](int16_t i) { UPDATEXBMP(i, 0x5A); }, State.BmpLut, 256, 512},
        {"UPDATEXLUT2", [](int16_t i) { UPDATEXLUT2(i, 0x5A); }, State.Lut2, 256, 512},
        {"UPDATEXBMP2", [](int16_t i) { UPDATEXBMP2(i, 0x5A); }, State.BmpLut2, 256, 512},
    };
    // None of these indices lands on entry 90. There the identity mapping already holds 0x5A, and
    // the write would not count as a difference.
    const int16_t indices[] = {256 + 7, 300, 511, 512, -1, -256, 0x7FFF, INT16_MIN};
    for (const Case& c : cases) {
        for (int16_t index : indices) {
            SCOPED_TRACE(std::string(c.name) + " index " + std::to_string(index));
            SetUp();
            const Tables before = Tables::take();
            c.call(index);
            EXPECT_EQ(1u, Tables::take().differences(before));
            // The conversion to unsigned wraps modulo a power of two, so negative indices reduce
            // correctly: -1 gives 255 in a table of 256 and 511 in one of 512.
            EXPECT_NE(0, c.table[(c.base + unsigned(index)) % c.entries]);
        }
    }
    // The X half of the same table, as in one 512-byte table.
    SetUp();
    UPDATELUT(300, 0x77);
    EXPECT_EQ(0x77, State.Lut[256 + 44]);
    EXPECT_EQ(44, State.Lut[44]);
    SAVEDACTBL24(1, 2, 3, 9);
    WRITCOLORFLAG(9, 5);
    EXPECT_EQ(1, LOADRED(256 + 9));
    // -247 has the low byte 9, so this reads the green 2 saved above and returns it times four.
    EXPECT_EQ(8, LOADGGRN(-247));
    EXPECT_EQ(5, READCOLORFLAG(256 + 9));
    EXPECT_EQ(4 * 4, LOADSQR(256 + 4));
}

TEST_F(ColourTables, FlagsKeepTheLowByte) {
    WRITCOLORFLAG(3, 0x1FE);
    EXPECT_EQ(0xFE, READCOLORFLAG(3));
    EXPECT_EQ(0xFE, State.ResultByte);
    // The low byte of 0x100 is 0, so this write clears the flag instead of setting it.
    WRITCOLORFLAG(3, 0x100);
    EXPECT_EQ(0, READCOLORFLAG(3));
}

TEST_F(ColourTables, LookUpTableExportsWriteTheirOwnHalfOfTheirOwnTable) {
    struct Case {
        const char* name;
        int16_t (*update)(int16_t, int16_t);
        const std::uint8_t* table;
        int offset;
    };
    const Case cases[] = {
        {"UPDATELUT", UPDATELUT, State.Lut, 0},       {"UPDATEXLUT", UPDATEXLUT, State.Lut, 256},
        {"UPDATEBMP", UPDATEBMP, State.BmpLut, 0},    {"UPDATEXBMP", UPDATEXBMP, State.BmpLut, 256},
        {"UPDATELUT2", UPDATELUT2, State.Lut2, 0},    {"UPDATEXLUT2", UPDATEXLUT2, State.Lut2, 256},
        {"UPDATEBMP2", UPDATEBMP2, State.BmpLut2, 0}, {"UPDATEXBMP2", UPDATEXBMP2, State.BmpLut2, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pairs of exports share a table, so each case starts afresh; the single difference
        // counted below then belongs to this call alone.
        SetUp();
        const Tables before = Tables::take();
        c.update(7, 0x1233);  // only the low byte of the value is stored
        EXPECT_EQ(0x33, c.table[c.offset + 7]);
        EXPECT_EQ(1u, Tables::take().differences(before));
    }
    UPDATEXLUT(7, 0x33);
    EXPECT_EQ(0x33, State.Lut[263]);
    EXPECT_EQ(7, State.Lut[7]);
}

TEST_F(ColourTables, ColourWordsReplaceTheSquares) {
    struct Case {
        Rgb colour;
        // Each 6-bit component loses its lowest bit and fills five bits, red uppermost. {2, 4, 8}
        // becomes 1, 2 and 4, hence 0x0400 + 0x0040 + 0x0004 = 0x0444.
        std::uint16_t word;
    };
    const Case cases[] = {
        {{63, 63, 63}, 0x7FFF}, {{63, 0, 0}, 0x7C00}, {{0, 63, 0}, 0x03E0}, {{0, 0, 63}, 0x001F},
        {{32, 32, 32}, 0x4210}, {{1, 1, 1}, 0x0000},  {{0, 0, 0}, 0x0000},  {{2, 4, 8}, 0x0444},
    };
    for (int i = 0; i < 256; ++i) setEntry(i, {0, 0, 0});
    for (std::size_t k = 0; k < std::size(cases); ++k) setEntry(static_cast<int>(k), cases[k].colour);
    INITLUT16();
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(cases[k].word, LOADSQR(static_cast<int16_t>(k))) << cases[k].colour;
        EXPECT_EQ(cases[k].word, State.MatchIndex);
    }
    // Entry 200 is black and not among the cases; a 0 here shows that its square, 40000, was
    // replaced as well.
    EXPECT_EQ(0, LOADSQR(200));
    // Squares and colour words share one table, so the squares return only when it is initialised
    // again.
    XINITSQRTBL();
    EXPECT_EQ(49, LOADSQR(7));
}

TEST_F(ColourTables, AddWinColorsCopiesAnEntryAndPointsBothAtTheTarget) {
    struct Case {
        const char* name;
        int source, target;
        Rgb colour;   // of the source
        Rgb arrives;  // at the target
    };
    const Case cases[] = {
        {"6-bit colour", 5, 200, {10, 20, 30}, {10, 20, 30}},
        {"onto itself", 77, 77, {1, 2, 63}, {1, 2, 63}},
        {"larger components keep their low 6 bits", 9, 250, {200, 64, 255}, {8, 0, 63}},
        {"index masked", 256 + 5, -56, {10, 20, 30}, {10, 20, 30}},  // 5 onto 200
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Reduces the indices as the export does: 261 becomes 5 and -56 becomes 200.
        const int source = c.source & 0xFF, target = c.target & 0xFF;
        setEntry(source, c.colour);
        // The planted 1 and 2 differ from every target, so both mapping checks below depend on
        // ADDWINCOLORS having written the entries.
        UPDATEBMP(source, 1);
        UPDATEBMP(target, 2);
        ADDWINCOLORS(static_cast<int16_t>(c.source), static_cast<int16_t>(c.target));
        EXPECT_EQ(c.arrives, entry(target));
        // When both indices name one entry, the masked copy lands on the source itself, so the
        // source is checked only when they differ.
        if (source != target) {
            EXPECT_EQ(c.colour, entry(source));
        }
        EXPECT_EQ(target, State.BmpLut[source]);
        EXPECT_EQ(target, State.BmpLut[target]);
        // The Cur fields keep the source colour before masking and the Work fields hold four times
        // it: a red of 200 arrives as 8 but leaves 200 and 800 here.
        EXPECT_EQ(c.colour, (Rgb{State.CurRed, State.CurGreen, State.CurBlue}));
        EXPECT_EQ(c.colour.red * 4, State.WorkRed);
        EXPECT_EQ(c.colour.blue * 4, State.WorkBlue);
    }
}

// Numbers are taken modulo 256; one that then names no static colour
// (20..255) leaves the palette as it was.
TEST_F(ColourTables, LoadBmpColorPutsAStaticColourIntoAnEntry) {
    struct Case {
        int number, target;
        Rgb arrives;
    };
    const Rgb untouched{1, 2, 3};
    const Case cases[] = {
        {10, 255, {63, 63, 63}}, {19, 246, {63, 62, 59}},       {266, 0, {63, 63, 63}},
        {1, 9, {47, 0, 0}},      {8, 8, {47, 54, 47}},          {0, 4, {0, 0, 0}},
        {-246, 7, {63, 63, 63}}, {256 + 17, 300, {32, 32, 32}},  // entry 44
        {20, 5, untouched},      {255, 5, untouched},           {300, 5, untouched},
        {-1, 5, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("number " + std::to_string(c.number));
        // The whole palette is refilled for each case, so an entry written by an earlier one
        // cannot pass for this one's result.
        for (int i = 0; i < 256; ++i) setEntry(i, untouched);
        const Tables before = Tables::take();
        LOADBMPCOLOR(static_cast<int16_t>(c.number), static_cast<int16_t>(c.target));
        EXPECT_EQ(c.arrives, entry(c.target & 0xFF));
        // Counts the components that differ from the fill {1, 2, 3}: three for {47, 0, 0}, none
        // for a number without a static colour. A write to another entry would raise the measured
        // count above this.
        const std::size_t changed = (c.arrives.red != 1) + (c.arrives.green != 2) + (c.arrives.blue != 3);
        EXPECT_EQ(changed, Tables::take().differences(before));
    }
    for (int n = 0; n < 20; ++n) {
        LOADBMPCOLOR(static_cast<int16_t>(n), 100);
        EXPECT_EQ((Rgb{rastel::SystemColorTable[n][0], rastel::SystemColorTable[n][1], rastel::SystemColorTable[n][2]}),
                  entry(100))
            << n;
        // Here the Work field holds the table value itself, not four times it as after
        // ADDWINCOLORS.
        EXPECT_EQ(rastel::SystemColorTable[n][1], State.WorkGreen);
        EXPECT_EQ(rastel::SystemColorTable[n][2], State.CurBlue);
    }
}

TEST_F(ColourTables, ColourDepthIsStoredAsGiven) {
    // The mode is stored without a check or rounding, so 3 and 0 go through like the usual depths.
    for (int16_t mode : {3, 4, 5, 8, 15, 16, 24, 0}) {
        GETCOLORDEPTH(mode);
        EXPECT_EQ(mode, State.ColorDepth);
    }
}

TEST_F(ColourTables, TransparentColourModes) {
    struct Case {
        int16_t mode, index;
        int expectMode, expectIndex;
    };
    const Case cases[] = {
        {1, 9, 1, 250},      // an image value, carried through both stages
        {2, 9, 2, 9},        // an output value, unchanged
        {0, 9, 0, 9},        // transparency off
        {0x101, 9, 1, 250},  // only the low byte of the mode counts
        {1, 0x109, 1, 250},  // and of the index
        {0xFF, 0x1FF, 0xFF, 0xFF},
        {1, 10, 1, 10},  // the identity where nothing was mapped
    };
    // Each stage gives a different number: Lut turns 9 into 4 and BmpLut turns 4 into 250.
    // Stopping after the first would leave 4, and skipping it would leave 9.
    UPDATELUT(9, 4);
    UPDATEBMP(4, 250);
    UPDATEXLUT(9, 1);  // the X halves play no part
    UPDATEXBMP(4, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " index " + std::to_string(c.index));
        SETTRANSCOLORIDX(c.mode, c.index);
        EXPECT_EQ(c.expectMode, State.TransparentMode);
        EXPECT_EQ(c.expectIndex, State.TransparentIndex);
    }
}

TEST_F(ColourTables, ColourLutIndexGoesThroughBothPlainHalves) {
    // Index 3 goes through Lut to 40 and through BmpLut to 41. The 90 and 91 in the X halves would
    // show up if either step read the wrong half.
    UPDATELUT(3, 40);
    UPDATEBMP(40, 41);
    UPDATEXLUT(3, 90);
    UPDATEXBMP(40, 91);
    EXPECT_EQ(41, GETCOLORLUTIDX(3));
    EXPECT_EQ(90, GETCOLORLUTIDX(256 + 3));  // the X entry, then BmpLut's plain 90
    EXPECT_EQ(41, GETCOLORLUTIDX(40));       // 40 maps to itself, then to 41
    EXPECT_EQ(4, GETCOLORLUTIDX(4));
}

}  // namespace
