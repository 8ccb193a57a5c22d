// The HSV analysis of one colour, kept in the engine state for the getters.
// Hue is in tenths of a degree; inside a sector it follows middle / largest.
#include <rastel/rastel.h>

#include <algorithm>

#include "engine_state.h"

namespace {

using rastel::State;

enum Colour : std::uint8_t {
    None = 0,
    Red = 1,
    Green = 2,
    Yellow = 3,
    Blue = 4,
    Magenta = 5,
    Cyan = 6
};

struct HueRule {
    std::uint16_t hue;
    std::uint8_t primary, secondary;
};

// The first rule that holds gives hue, primary and secondary colour. All
// comparisons are of values, so ties between components match by value.
HueRule hueRule(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t largest, std::uint32_t middle,
                std::uint32_t f) {
    if (largest == r && largest == g) return {600, Yellow, Yellow};
    if (largest == g && largest == b) return {1800, Cyan, Cyan};
    if (largest == b && largest == r) return {3000, Magenta, Magenta};
    if (largest == r && g == 0 && b == 0) return {3600, Red, Red};
    if (r == 0 && largest == g && b == 0) return {1200, Green, Green};
    if (r == 0 && g == 0 && largest == b) return {2400, Blue, Blue};
    const auto hue = [](std::uint32_t h) { return static_cast<std::uint16_t>(h); };
    if (largest == r && middle == g) return {hue(f), Red, Yellow};
    if (largest == r && middle == b) return {hue(3600 - f), Red, Magenta};
    if (largest == g && middle == r) return {hue(1200 - f), Green, Yellow};
    if (largest == g && middle == b) return {hue(1200 + f), Green, Cyan};
    if (largest == b && middle == g) return {hue(2400 - f), Blue, Cyan};
    if (largest == b && middle == r) return {hue(2400 + f), Blue, Magenta};
    return {0, None, None};  // not reached: every colour that is not grey has a rule
}

}  // namespace

extern "C" {

// Components outside 0..255 are taken by their low byte.
int16_t RGB2HSV(int16_t red, int16_t green, int16_t blue) {
    const std::uint32_t r = static_cast<std::uint8_t>(red);
    const std::uint32_t g = static_cast<std::uint8_t>(green);
    const std::uint32_t b = static_cast<std::uint8_t>(blue);
    const std::uint32_t largest = std::max({r, g, b});
    const std::uint32_t smallest = std::min({r, g, b});
    std::uint32_t middle = smallest;
    for (std::uint32_t c : {r, g, b})
        if (c != largest && c != smallest) middle = c;

    // A grey reports 255, a colour with a zero component 0.
    std::uint32_t t = 0;
    if (largest > smallest) t = (smallest == 0 ? largest : smallest) * 255 / largest;
    State.HsvSaturation = static_cast<std::uint16_t>(255 - t);
    State.HsvFraction = (largest > middle && middle > smallest) ? middle * 600 / largest : 0;
    State.HsvValue = static_cast<std::uint16_t>(largest);
    State.HsvMid = static_cast<std::uint8_t>(middle);
    State.HsvHue = 0;
    State.HsvPrimary = None;
    State.HsvSecondary = None;
    if (State.HsvSaturation != 255) {
        const HueRule rule = hueRule(r, g, b, largest, middle, State.HsvFraction);
        State.HsvHue = rule.hue;
        State.HsvPrimary = rule.primary;
        State.HsvSecondary = rule.secondary;
    }
    return static_cast<int16_t>(smallest);
}

uint16_t GETHSVHUE(void) { return State.HsvHue; }
int16_t GETHSVSAT(void) { return static_cast<int16_t>(State.HsvSaturation); }
int16_t GETHSVVAL(void) { return static_cast<int16_t>(State.HsvValue); }
int16_t GETHSVMID(void) { return State.HsvMid; }
int16_t GETHSVPRI(void) { return State.HsvPrimary; }
int16_t GETHSVSEC(void) { return State.HsvSecondary; }
// The middle component as a percentage of the largest, 0..99.
int16_t GETHSVMIX(void) { return static_cast<int16_t>(State.HsvFraction * 100 / 600); }

}  // extern "C"
