// Nearest-colour searches, the count of flagged entries and grey values.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include "engine_state.h"

#include <cstring>
#include <string>

namespace {

using rastel::State;

// Carries 6-bit palette values in some cases and 8-bit ones in others; nothing converts between
// them, so each test has to keep to the scale of the call it checks.
struct Rgb {
    int red, green, blue;
};

// Writes State directly instead of going through SAVEDACTBL, so the stored value is exactly the
// one given, without any scaling.
void setEntry(int i, Rgb c) {
    State.DacRed[i] = static_cast<std::uint8_t>(c.red);
    State.DacGreen[i] = static_cast<std::uint8_t>(c.green);
    State.DacBlue[i] = static_cast<std::uint8_t>(c.blue);
}

void fillPalette(Rgb c) {
    for (int i = 0; i < 256; ++i) setEntry(i, c);
}

// Limits the searches to the listed entries. Everything is flagged first and the chosen entries
// opened afterwards; the other order would close them again.
void flagAllBut(std::initializer_list<int> open) {
    for (int i = 0; i < 256; ++i) WRITCOLORFLAG(static_cast<int16_t>(i), 1);
    for (int i : open) WRITCOLORFLAG(static_cast<int16_t>(i), 0);
}

class ColourMatching : public ::testing::Test {
protected:
    // XINITSQRTBL has to follow the clearing, which would erase what it sets up. The filler colour
    // keeps the unused entries from winning: from (5, 5, 5) it is 58 * 58 + 5 * 5 + 58 * 58 = 6753
    // away.
    void SetUp() override {
        std::memset(&State, 0, sizeof State);
        XINITSQRTBL();
        fillPalette({63, 0, 63});  // far from every target used below
    }
};

// Entries 10 and 20 carry the same colour: the forward and excluding searches
// keep the later one, the backward search the earlier one.
TEST_F(ColourMatching, TiesGoToTheLastEntryExamined) {
    setEntry(10, {5, 5, 5});
    setEntry(20, {5, 5, 5});
    struct Case {
        const char* name;
        // A plain function pointer, which the lambdas convert to because they capture nothing. It
        // lets calls with different signatures share one table.
        int (*match)();
        int index;
        unsigned diff;
    };
    // XBESTCMATCH takes 8-bit values and drops two bits, so 20 to 23 all become 5. XCMATCH
    // compares at palette scale and uses the low byte, so 0x105 is 5 too. XCOLORSWAP returns a
    // distance, not an index; multiplying it by 1000 and adding MatchIndex checks both in one
    // number.
    const Case cases[] = {
        {"XCMATCH excluding nothing", [] { return int{XCMATCH(-1, 5, 5, 5)}; }, 20, 0},
        {"XCMATCH excluding 20", [] { return int{XCMATCH(20, 5, 5, 5)}; }, 10, 0},
        {"XCMATCH excluding 10", [] { return int{XCMATCH(10, 5, 5, 5)}; }, 20, 0},
        {"XCMATCH excluding 256 skips nothing", [] { return int{XCMATCH(256, 5, 5, 5)}; }, 20, 0},
        {"XCMATCH a step away", [] { return int{XCMATCH(-1, 5, 6, 5)}; }, 20, 1},
        {"XCMATCH colour low bytes", [] { return int{XCMATCH(-1, 0x105, 5, 0x205)}; }, 20, 0},
        {"XBESTCMATCH", [] { return int{XBESTCMATCH(20, 20, 20)}; }, 20, 0},
        {"XBESTCMATCH 8-bit rounding down", [] { return int{XBESTCMATCH(23, 22, 21)}; }, 20, 0},
        {"XCOLORSWAP 10", [] { return int{XCOLORSWAP(10)} * 1000 + State.MatchIndex; }, 20, 0},
        {"XCOLORSWAP 20", [] { return int{XCOLORSWAP(20)} * 1000 + State.MatchIndex; }, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The search must run before MATCHDIFF, which reports on the latest one.
        EXPECT_EQ(c.index, c.match());
        EXPECT_EQ(c.diff, MATCHDIFF());
    }
    // Repeated because the XCOLORSWAP cases ran last and left their own results in State.
    XBESTCMATCH(20, 20, 20);
    EXPECT_EQ(10, State.MatchExclude);  // the backward search named the lower entry
    EXPECT_EQ(0, State.BestDiff);
    EXPECT_EQ(20, State.MatchIndex);  // the excluding search skipped 10 and found 20
}

// For entry (1, 2, 3) and target (4, 6, 15) the differences are 3, 4 and 12, giving 9 + 16 + 144 =
// 169. With the whole palette in one colour all entries tie, so the forward search ends on 255.
TEST_F(ColourMatching, DistanceIsTheSumOfSquaredDifferences) {
    struct Case {
        Rgb entry, target;
        unsigned diff;
    };
    const Case cases[] = {
        {{10, 10, 10}, {10, 10, 10}, 0},       {{10, 10, 10}, {11, 10, 10}, 1},  {{10, 10, 10}, {10, 10, 9}, 1},
        {{10, 10, 10}, {11, 11, 11}, 3},       {{0, 0, 0}, {63, 63, 63}, 11907}, {{63, 63, 63}, {0, 0, 0}, 11907},
        {{1, 2, 3}, {4, 6, 15}, 9 + 16 + 144},
    };
    for (const Case& c : cases) {
        fillPalette(c.entry);
        EXPECT_EQ(255, XCMATCH(-1, static_cast<int16_t>(c.target.red), static_cast<int16_t>(c.target.green),
                               static_cast<int16_t>(c.target.blue)));
        // Read before XCOLORSWAP, whose own search replaces the distance.
        EXPECT_EQ(c.diff, MATCHDIFF());
        EXPECT_EQ(0u, XCOLORSWAP(0));  // every entry carries the same colour
    }
}

// XBESTCMATCH searches twice: backward for the nearest entry, kept in MatchExclude with its
// distance in BestDiff, then again without that entry. Here 40 becomes 10, the first pass picks 7
// at distance 0, and the second finds 30 at 2 * 2 = 4, which MATCHDIFF reports.
TEST_F(ColourMatching, BestMatchReportsTheDistanceOfTheRunnerUp) {
    setEntry(7, {10, 10, 10});
    setEntry(30, {12, 10, 10});   // distance 4 from (10, 10, 10)
    setEntry(100, {10, 13, 10});  // distance 9
    flagAllBut({7, 30, 100});
    EXPECT_EQ(7, XBESTCMATCH(40, 40, 40));
    EXPECT_EQ(0, State.BestDiff);
    EXPECT_EQ(4u, MATCHDIFF());
    EXPECT_EQ(7, State.MatchExclude);

    // Entry 0 is never examined by the backward search, so when it is the
    // nearest the search skips the runner-up instead and the distance is 0.
    setEntry(0, {10, 10, 10});
    // Entry 7 has the same colour as entry 0 and has to be closed, or the backward search would
    // settle on it. With 0, 30 and 100 left, that search takes 30 and the second one finds 0.
    WRITCOLORFLAG(7, 1);
    WRITCOLORFLAG(0, 0);
    EXPECT_EQ(0, XBESTCMATCH(40, 40, 40));
    EXPECT_EQ(30, State.MatchExclude);
    EXPECT_EQ(0u, MATCHDIFF());
}

TEST_F(ColourMatching, SearchesThatAcceptNothingKeepTheLastIndex) {
    setEntry(0, {20, 20, 20});
    setEntry(42, {30, 30, 30});
    struct Case {
        const char* name;
        std::initializer_list<int> open;
        int (*match)();
        // Differs from matchIndex for XCOLORSWAP, which returns the distance: 65535 when no entry
        // was accepted.
        int result;      // what the export returns
        int matchIndex;  // what MatchIndex holds afterwards
    };
    const Case cases[] = {
        {"XBESTCMATCH with only entry 0", {0}, [] { return int{XBESTCMATCH(0, 0, 0)}; }, 0, 0},
        {"XCMATCH excluding the only entry", {42}, [] { return int{XCMATCH(42, 1, 1, 1)}; }, 99, 99},
        {"XCMATCH with all flagged", {}, [] { return int{XCMATCH(-1, 1, 1, 1)}; }, 99, 99},
        {"XBESTCMATCH with all flagged", {}, [] { return int{XBESTCMATCH(1, 1, 1)}; }, 99, 99},
        {"XCOLORSWAP of the only entry", {42}, [] { return int{XCOLORSWAP(42)}; }, 65535, 99},
        {"XCOLORSWAP with all flagged", {}, [] { return int{XCOLORSWAP(3)}; }, 65535, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flagAllBut(c.open);
        // A marker that no search here can find, since entry 99 is flagged in each case; seeing it
        // afterwards means the index was left alone.
        State.MatchIndex = 99;
        EXPECT_EQ(c.result, c.match());
        EXPECT_EQ(65535u, MATCHDIFF());
        EXPECT_EQ(c.matchIndex, State.MatchIndex);
    }
}

// Entries 50 and 70 match the target exactly but are flagged, so entry 60, one step off, wins with
// distance 1. Clearing the flag of 50 is enough to bring it back.
TEST_F(ColourMatching, FlaggedEntriesAreLeftOutOfEverySearch) {
    setEntry(50, {8, 8, 8});
    setEntry(60, {9, 8, 8});
    setEntry(70, {8, 8, 8});
    WRITCOLORFLAG(70, 1);
    WRITCOLORFLAG(50, 0x80);  // any nonzero flag counts
    EXPECT_EQ(60, XCMATCH(-1, 8, 8, 8));
    EXPECT_EQ(1u, MATCHDIFF());
    EXPECT_EQ(60, XBESTCMATCH(32, 32, 32));
    EXPECT_EQ(2, XNREDUCEDCOLORS());
    WRITCOLORFLAG(50, 0);
    EXPECT_EQ(50, XCMATCH(-1, 8, 8, 8));
    EXPECT_EQ(1, XNREDUCEDCOLORS());
}

TEST_F(ColourMatching, ReducedColoursAreCountedUpTo256) {
    struct Case {
        int flagged;
        int count;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {128, 128}, {255, 255}, {256, 256}};
    for (const Case& c : cases) {
        XINITSQRTBL();
        for (int i = 0; i < c.flagged; ++i) WRITCOLORFLAG(static_cast<int16_t>(255 - i), 3);
        EXPECT_EQ(c.count, XNREDUCEDCOLORS()) << c.flagged << " flagged";
        // The byte holds only the low part of the count: 256 flagged entries leave 0 here, the
        // same as none, so only the return value tells the two apart.
        EXPECT_EQ(c.count & 0xFF, State.ResultByte);
    }
}

// Fractions are dropped after the weighted parts are summed, not before: red, green and blue at 63
// give 18, 37 and 6 alone, which add up to 61, yet white gives 63.
TEST_F(ColourMatching, GreyValueKeepsTheScaleOfTheEntry) {
    struct Case {
        Rgb colour;
        int grey;
    };
    const Case cases[] = {
        {{63, 0, 0}, 18}, {{0, 63, 0}, 37},       {{0, 0, 63}, 6},   {{63, 63, 63}, 63},
        {{0, 0, 0}, 0},   {{255, 255, 255}, 255}, {{255, 0, 0}, 75}, {{10, 20, 30}, 18},
    };
    for (const Case& c : cases) {
        setEntry(33, c.colour);
        EXPECT_EQ(c.grey, XPAL2GRY(33));
        // The grey value replaces the index in MatchIndex, so a search result has to be read
        // before this call.
        EXPECT_EQ(c.grey, State.MatchIndex);
        // Only the low byte of the index counts: 289 addresses entry 33 again.
        EXPECT_EQ(c.grey, XPAL2GRY(256 + 33));
    }
    // It only computes.
    EXPECT_EQ(10, State.DacRed[33]);
}

// 8-bit components (from SAVEDACTBL24, or given to XCMATCH) reach distances
// beyond 16 bits; the search still finds the nearest entry and reports its
// distance capped at 65535.
TEST_F(ColourMatching, EightBitComponentsStillFindTheNearest) {
    struct Case {
        const char* name;
        Rgb a, b;  // entries 1 and 2, the only ones open
        Rgb target;
        int nearest;
        unsigned diff;
    };
    // Distances must be compared in full. In the second case they are 3 * 65025 = 195075 and 2 *
    // 65025 = 130050; cut to 16 bits they would be 64003 and 64514, and the wrong entry would win.
    const Case cases[] = {
        {"close by", {255, 255, 255}, {0, 0, 0}, {250, 250, 250}, 1, 75},
        {"both beyond 16 bits", {0, 0, 0}, {255, 0, 0}, {255, 255, 255}, 2, 65535},
        {"one beyond, one below", {0, 0, 0}, {0, 255, 200}, {255, 255, 255}, 2, 65025 + 3025},
        {"largest difference both ways", {255, 0, 255}, {0, 255, 0}, {0, 250, 0}, 2, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SAVEDACTBL24(static_cast<int16_t>(c.a.red), static_cast<int16_t>(c.a.green), static_cast<int16_t>(c.a.blue), 1);
        SAVEDACTBL24(static_cast<int16_t>(c.b.red), static_cast<int16_t>(c.b.green), static_cast<int16_t>(c.b.blue), 2);
        flagAllBut({1, 2});
        EXPECT_EQ(c.nearest, XCMATCH(-1, static_cast<int16_t>(c.target.red), static_cast<int16_t>(c.target.green),
                                     static_cast<int16_t>(c.target.blue)));
        // The table lists uncapped distances, so the cap is applied here: 65025 + 3025 = 68050 is
        // expected as 65535, while 75 stays as it is.
        EXPECT_EQ(c.diff > 65535 ? 65535u : c.diff, MATCHDIFF());
    }
    // Arguments of XBESTCMATCH above 255 keep the low byte after the shift.
    SAVEDACTBL24(255, 255, 255, 1);
    SAVEDACTBL24(0, 0, 0, 2);
    // Relies on the flags from the last case, which leave only entries 1 and 2 open. 1023 / 4 is
    // 255, whereas 1024 / 4 is 256, whose low byte is 0, so one step more turns white into black.
    EXPECT_EQ(1, XBESTCMATCH(1023, 1023, 1023));  // target (255, 255, 255)
    EXPECT_EQ(2, XBESTCMATCH(1024, 1024, 1024));  // target (0, 0, 0)
}

}  // namespace
