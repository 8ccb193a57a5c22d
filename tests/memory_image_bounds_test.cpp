// Screen parameters larger than the viewer's image never carry a line into
// memory beside it.
#include <gtest/gtest.h>
#include <win16/memory.h>

#include <algorithm>

#include "core/line_output.h"
#include "support/decode_harness.h"

namespace {

using rastel::State;
using testsupport::describeMemoryOutput;
using testsupport::MemoryImage;

// A block allocated right after the image, so that a row address run past
// the image's end would land in it.
struct Neighbour {
    HGLOBAL handle = GlobalAlloc(GHND, 0x20000);
    uint8_t* bytes = Win16ResolveHuge(GlobalLock(handle), 0x20000);
    ~Neighbour() { GlobalFree(handle); }
    bool untouched() const {
        return std::all_of(bytes, bytes + 0x20000, [](uint8_t b) { return b == 0; });
    }
};

class MemoryImageBounds : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::resetLibrary();
        Win16ResetFaults();
    }
    void outputLine(int row, int width, uint8_t value) {
        std::fill(State.PixelBuffer, State.PixelBuffer + width, value);
        State.LineRow = uint16_t(row);
        rastel::outputLine8();
    }
};

TEST_F(MemoryImageBounds, MoreRowsThanTheImageHasSkipTheCopy) {
    MemoryImage image(100, 50, 0);
    Neighbour beside;
    describeMemoryOutput(image, 100);
    SETSCREENPARMS(100, 2000);  // the viewer claims 2000 rows of a 50-row image
    outputLine(0, 100, 7);      // would lie 1064 + 100 * 1999 bytes on
    outputLine(1999, 100, 8);   // the image's first row: inside
    EXPECT_TRUE(beside.untouched());
    EXPECT_EQ(image.bytes()[1064], 8);
    EXPECT_EQ(Win16FaultCount(), 0u);  // skipped by the library, not refused by the stand-in
}

TEST_F(MemoryImageBounds, RowsWiderThanTheImageSkipTheCopy) {
    MemoryImage image(100, 50, 0);
    Neighbour beside;
    describeMemoryOutput(image, 100);
    SETSCREENPARMS(5000, 50);
    for (int row : {0, 10, 48}) outputLine(row, 100, 9);
    EXPECT_TRUE(beside.untouched());
    outputLine(49, 100, 9);  // row 49 starts at the head's end: it fits
    EXPECT_EQ(image.bytes()[1064], 9);
}

TEST_F(MemoryImageBounds, NegativeRowBytesNeverReachTheHeadOrBeforeIt) {
    MemoryImage image(100, 50, 0);
    describeMemoryOutput(image, 100);
    SETSCREENPARMS(-100, 50);
    outputLine(0, 100, 5);
    outputLine(48, 100, 5);
    for (uint32_t i = 0; i < 1064; ++i) ASSERT_EQ(image.bytes()[i], 0) << i;
}

}  // namespace
