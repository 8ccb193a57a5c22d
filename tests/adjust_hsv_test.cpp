// The HSV analysis and its seven getters.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <algorithm>

namespace {

// One complete analysis: the return value of RGB2HSV followed by what the seven getters report.
// The defaulted comparison checks every field, so a table row has to spell out all eight numbers.
struct Analysis {
    int result, hue, sat, val, mid, pri, sec, mix;
    bool operator==(const Analysis&) const = default;
};

// gtest uses this to print both sides of a failed comparison by field name, and the full sweep
// below uses it for its one failure message.
std::ostream& operator<<(std::ostream& os, const Analysis& a) {
    return os << "result " << a.result << " hue " << a.hue << " sat " << a.sat << " val " << a.val << " mid " << a.mid
              << " pri " << a.pri << " sec " << a.sec << " mix " << a.mix;
}

// The getters take no arguments and report on the latest RGB2HSV call, so that call is a statement
// of its own ahead of them.
Analysis analyse(int r, int g, int b) {
    const int result = RGB2HSV(int16_t(r), int16_t(g), int16_t(b));
    return {result, GETHSVHUE(), GETHSVSAT(), GETHSVVAL(), GETHSVMID(), GETHSVPRI(), GETHSVSEC(), GETHSVMIX()};
}

// For three different components the mix is middle x 100 / largest and the hue lies middle x 600 /
// largest away from a primary: (10, 20, 30) gives mix 66 and hue 2400 - 400 = 2000.
TEST(Hsv, AnalysedColours) {
    const struct {
        int r, g, b;
        Analysis expected;
    } cases[] = {
        {200, 100, 50, {50, 300, 192, 200, 100, 1, 3, 50}},
        {10, 20, 30, {10, 2000, 170, 30, 20, 4, 6, 66}},
        {255, 128, 0, {0, 301, 0, 255, 128, 1, 3, 50}},
        {200, 50, 50, {50, 0, 192, 200, 50, 1, 3, 0}},
        {50, 200, 50, {50, 1200, 192, 200, 50, 2, 3, 0}},
        {255, 0, 0, {0, 3600, 0, 255, 0, 1, 1, 0}},
        {255, 255, 0, {0, 600, 0, 255, 0, 3, 3, 0}},
        {128, 128, 128, {128, 0, 255, 128, 128, 0, 0, 0}},
        {0, 0, 0, {0, 0, 255, 0, 0, 0, 0, 0}},
        {255, 255, 255, {255, 0, 255, 255, 255, 0, 0, 0}},
        // Two components tied at the largest: fixed hues whatever the third is.
        {90, 90, 10, {10, 600, 227, 90, 10, 3, 3, 0}},
        {0, 90, 90, {0, 1800, 0, 90, 0, 6, 6, 0}},
        {90, 89, 90, {89, 3000, 3, 90, 89, 5, 5, 0}},
        // A single non-zero component.
        {0, 7, 0, {0, 1200, 0, 7, 0, 2, 2, 0}},
        {0, 0, 1, {0, 2400, 0, 1, 0, 4, 4, 0}},
        // The other four sectors.
        {200, 0, 50, {0, 3450, 0, 200, 50, 1, 5, 25}},
        {100, 200, 0, {0, 900, 0, 200, 100, 2, 3, 50}},
        {0, 200, 150, {0, 1650, 0, 200, 150, 2, 6, 75}},
        {150, 0, 200, {0, 2850, 0, 200, 150, 4, 5, 75}},
        // Components outside 0..255 count by their low byte: (200, 100, 50).
        {456, -156, 562, {50, 300, 192, 200, 100, 1, 3, 50}},
    };
    for (const auto& c : cases) EXPECT_EQ(analyse(c.r, c.g, c.b), c.expected) << c.r << ", " << c.g << ", " << c.b;
}

// Sweeps the whole grey axis, black and white included. Saturation 255 marks a grey here; the
// sweep over all colours relies on that too.
TEST(Hsv, EveryGreyReportsFullSaturationAndNoHue) {
    for (int v = 0; v < 256; ++v) ASSERT_EQ(analyse(v, v, v), (Analysis{v, 0, 255, v, v, 0, 0, 0})) << v;
}

// Over all 16.7 million colours every result stays in its range, and the
// result fields agree with each other.
TEST(Hsv, EveryColourStaysInRange) {
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const Analysis a = analyse(r, g, b);
                const int largest = std::max({r, g, b}), smallest = std::min({r, g, b});
                const bool grey = largest == smallest;
                // The comparisons with grey work both ways: a grey must have saturation 255 and
                // codes 0, and a colour must have neither.
                const bool ok = a.result == smallest && a.val == largest && a.hue >= 0 && a.hue <= 3600 && a.sat >= 0 &&
                                a.sat <= 255 && (a.sat == 255) == grey && a.mid >= smallest && a.mid <= largest &&
                                a.pri >= 0 && a.pri <= 6 && a.sec >= 0 && a.sec <= 6 && (a.pri == 0) == grey &&
                                (a.sec == 0) == grey && a.mix >= 0 && a.mix <= 99;
                // The conditions are folded into one flag so that the message is built only for a
                // colour that breaks one; FAIL then ends the test.
                if (!ok) FAIL() << r << ", " << g << ", " << b << ": " << a;
            }
}

}  // namespace
