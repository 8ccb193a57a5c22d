// Nearest-colour searches over the palette. The distance is the sum of the
// squared component differences, each square taken from SquareTable.
//
// Components are bytes, so a difference is always 0..255 and its square is
// always inside the table. For 6-bit components the sum is at most 11907; the
// 8-bit components that SAVEDACTBL24 stores, or that a caller passes to
// XCMATCH, can reach 195075, so the sum is kept in 32 bits while searching
// (the nearest entry is still found) and reported capped at 65535.
#include <rastel/rastel.h>

#include "colour/colour_args.h"
#include "engine_state.h"

#include <cstdint>

using rastel::State;
using rastel::colour::entryOf;
using rastel::colour::kEntries;
using rastel::colour::lowByte;

namespace {

enum class Order {
    Forward,
    Excluding,
    Backward
};

struct Target {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

constexpr std::uint32_t kNothingAccepted = UINT32_MAX;
constexpr std::uint16_t kNoDistance = 0xFFFF;

std::uint32_t squareOfDifference(std::uint8_t a, std::uint8_t b) {
    const unsigned diff = a > b ? a - b : b - a;
    return State.SquareTable[diff];
}

// Accepts an entry at a distance not greater than the best so far, so that
// of equally near entries the last one examined wins. When nothing is
// accepted MatchIndex keeps its value and MatchDiff is 65535.
void search(Order order, Target target) {
    std::uint32_t best = kNothingAccepted;
    auto consider = [&](unsigned i) {
        if (order == Order::Excluding && i == State.MatchExclude) return;
        if (State.ColorFlags[i] != 0) return;
        std::uint32_t d = squareOfDifference(State.DacRed[i], target.red);
        if (d > best) return;
        d += squareOfDifference(State.DacGreen[i], target.green);
        if (d > best) return;
        d += squareOfDifference(State.DacBlue[i], target.blue);
        if (d > best) return;
        best = d;
        State.MatchIndex = static_cast<std::uint16_t>(i);
    };
    if (order == Order::Backward) {
        for (unsigned i = kEntries - 1; i >= 1; --i) consider(i);  // entry 0 is never examined
    } else {
        for (unsigned i = 0; i < kEntries; ++i) consider(i);
    }
    State.MatchDiff = best > kNoDistance ? kNoDistance : static_cast<std::uint16_t>(best);
}

Target currentTarget() { return {State.CurRed, State.CurGreen, State.CurBlue}; }

}  // namespace

extern "C" {

// Nearest unflagged entry other than entry exclude (an exclude outside
// 0..255 skips nothing); 6-bit components.
int16_t XCMATCH(int16_t exclude, int16_t red, int16_t green, int16_t blue) {
    State.CurRed = lowByte(red);
    State.CurGreen = lowByte(green);
    State.CurBlue = lowByte(blue);
    State.MatchExclude = static_cast<std::uint16_t>(exclude);
    search(Order::Excluding, currentTarget());
    return static_cast<int16_t>(State.MatchIndex);
}

uint16_t MATCHDIFF(void) { return State.MatchDiff; }

// Nearest unflagged entry to an 8-bit colour. Afterwards MATCHDIFF gives the
// distance of the nearest entry other than the one the backward search names.
int16_t XBESTCMATCH(int16_t red, int16_t green, int16_t blue) {
    State.CurRed = static_cast<std::uint8_t>(static_cast<std::uint16_t>(red) >> 2);
    State.CurGreen = static_cast<std::uint8_t>(static_cast<std::uint16_t>(green) >> 2);
    State.CurBlue = static_cast<std::uint8_t>(static_cast<std::uint16_t>(blue) >> 2);
    search(Order::Forward, currentTarget());
    const std::uint16_t nearest = State.MatchIndex;
    State.BestDiff = State.MatchDiff;
    search(Order::Backward, currentTarget());
    State.MatchExclude = State.MatchIndex;
    search(Order::Excluding, currentTarget());
    return static_cast<int16_t>(nearest);
}

// Distance from entry index to the nearest other unflagged entry.
uint16_t XCOLORSWAP(int16_t index) {
    const std::uint8_t entry = entryOf(index);
    State.MatchExclude = entry;
    search(Order::Excluding, {State.DacRed[entry], State.DacGreen[entry], State.DacBlue[entry]});
    return State.MatchDiff;
}

}  // extern "C"
