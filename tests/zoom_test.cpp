// The zoom mode number and the hot-spot switch.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include "engine_state.h"

namespace {

// The getter has to return exactly what the setter was given, with no clamping, so both ends of
// the signed 16-bit range are tried.
TEST(ZoomAndHotSpots, ZoomModeIsKeptAsGiven) {
    for (int16_t mode : {0, 3, -7, 32767, -32768}) {
        SETZOOMMODE(mode);
        EXPECT_EQ(GETZOOMMODE(), mode);
    }
}

TEST(ZoomAndHotSpots, AnyNonzeroFlagSwitchesHotSpotsOn) {
    // A flag of 256 has a zero low byte, so testing that byte alone would store 0. The zeros after
    // nonzero flags show that the switch goes off again.
    struct Case {
        int16_t flag;
        uint16_t stored;
    } cases[] = {{1, 1}, {0, 0}, {-1, 1}, {256, 1}, {2, 1}, {0, 0}};
    for (const Case& c : cases) {
        SETHOTSPOTS(c.flag);
        EXPECT_EQ(rastel::State.HotSpots, c.stored) << c.flag;
    }
}

}  // namespace
