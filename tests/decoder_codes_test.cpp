// The LZW decoder on hand-packed code streams: the worked examples, the
// code table's growth, clear codes, full tables and streams that continue
// an earlier table.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"

namespace {

using namespace testsupport;
using rastel::State;

class DecoderCodes : public ::testing::Test {
protected:
    void SetUp() override {
        resetLibrary();
        std::memset(State.LzwPrefix, 0, sizeof State.LzwPrefix);
        std::memset(State.LzwSuffix, 0, sizeof State.LzwSuffix);
        State.OldCode = 0;
        State.FirstChar = 0;
    }
};

TEST_F(DecoderCodes, FirstWorkedExampleGivesTwoLinesAndThreeEntries) {
    MemoryImage image(4, 2);
    describeMemoryOutput(image, 2);
    long filePos = 0;
    EXPECT_EQ(decodeBytes({0x03, 0x44, 0x02, 0x05, 0x00}, {.minCodeSize = 2, .lineWidth = 2, .imageHeight = 2},
                          &filePos),
              4);
    EXPECT_EQ(filePos, 5);  // one block read took the whole file
    EXPECT_EQ(image.rowCopy(0, 0, 2), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(image.rowCopy(1, 0, 2), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(State.LzwPrefix[6], 0);
    EXPECT_EQ(State.LzwSuffix[6], 1);
    EXPECT_EQ(State.LzwPrefix[7], 1);
    EXPECT_EQ(State.LzwSuffix[7], 1);
    EXPECT_EQ(State.LzwPrefix[8], 1);
    EXPECT_EQ(State.LzwSuffix[8], 0);
    EXPECT_EQ(State.NextCode, 9);
    EXPECT_EQ(State.CodeSize, 4);  // the end code came 4 bits wide
    EXPECT_EQ(State.CodeLimit, 16);
    EXPECT_EQ(State.OldCode, 0);
    EXPECT_EQ(State.FirstChar, 0);
    EXPECT_EQ(State.LineRow, 2);
    EXPECT_EQ(State.LineX, 0);
    EXPECT_EQ(State.ReadPos, 4);
    EXPECT_EQ(State.BlockCount, 0);
    EXPECT_EQ(State.ReadLen, 5);
    EXPECT_EQ(State.EndOfData, 0);
    EXPECT_EQ(State.SubBlockLeft, 0);
}

TEST_F(DecoderCodes, SecondWorkedExampleExpandsTheCodeBeingDefined) {
    MemoryImage image(4, 1);
    describeMemoryOutput(image, 4);
    EXPECT_EQ(decodeBytes({0x02, 0x84, 0x51, 0x00}, {.minCodeSize = 2, .lineWidth = 4, .imageHeight = 1}), 3);
    EXPECT_EQ(image.rowCopy(0, 0, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(State.LzwPrefix[6], 0);
    EXPECT_EQ(State.LzwSuffix[6], 0);
    EXPECT_EQ(State.LzwPrefix[7], 6);
    EXPECT_EQ(State.LzwSuffix[7], 0);
    EXPECT_EQ(State.NextCode, 8);
}

TEST_F(DecoderCodes, CodeSizesOutsideTwoToEightReadNothing) {
    MemoryImage image(4, 1, 0x55);
    describeMemoryOutput(image, 4);
    for (int size : {1, 9, 0, -3, 12}) {
        TempFile file({0x02, 0x84, 0x51, 0x00});
        XDISKPARMS(file.handle(), 0);
        EXPECT_EQ(decode({.minCodeSize = size, .lineWidth = 4, .imageHeight = 1}), -12288) << size;
        EXPECT_EQ(file.position(), 0) << size;
    }
    // After a decode the result is the position as it stands.
    TempFile file({0x02, 0x84, 0x51, 0x00, 0x02, 0x84, 0x51, 0x00});
    XDISKPARMS(file.handle(), 0);
    ASSERT_EQ(decode({.minCodeSize = 2, .lineWidth = 4, .imageHeight = 1}), 3);
    State.PixelBuffer[0] = 0x77;
    EXPECT_EQ(decode({.minCodeSize = 9, .lineWidth = 4, .imageHeight = 1}), 3);
    EXPECT_EQ(State.PixelBuffer[0], 0x77);
    EXPECT_EQ(file.position(), 8);
}

TEST_F(DecoderCodes, ClearCodeMidStreamRestartsTheTable) {
    // 0 1 1 0, clear, then 2 (a single pixel at 3 bits) and 6, the code
    // being defined again: 2 2.
    std::vector<uint8_t> data = subBlocks(packCodes({4, 0, 1, 1, 0, 4, 2, 6, 5}, 2));
    MemoryImage image(8, 1);
    describeMemoryOutput(image, 7);
    EXPECT_EQ(decodeBytes(data, {.minCodeSize = 2, .lineWidth = 7, .imageHeight = 1}), int32_t(data.size() - 1));
    EXPECT_EQ(image.rowCopy(0, 0, 7), (std::vector<uint8_t>{0, 1, 1, 0, 2, 2, 2}));
    EXPECT_EQ(State.NextCode, 7);
    EXPECT_EQ(State.CodeSize, 3);
    EXPECT_EQ(State.LzwPrefix[6], 2);
    EXPECT_EQ(State.LzwSuffix[6], 2);
    // Entries past the restart are left as they were.
    EXPECT_EQ(State.LzwPrefix[8], 1);
    EXPECT_EQ(State.LzwSuffix[8], 0);
}

TEST_F(DecoderCodes, FullTableKeepsDecodingTwelveBitCodes) {
    // 4091 roots fill entries 6 to 4095; then roots and entry 6 at 12 bits.
    std::vector<int> codes{4};
    std::vector<uint8_t> expected;
    for (int i = 0; i < 4091; ++i) {
        codes.push_back(i % 4);
        expected.push_back(uint8_t(i % 4));
    }
    for (int c : {3, 6, 2}) codes.push_back(c);
    for (uint8_t p : {3, 0, 1, 2}) expected.push_back(p);
    codes.push_back(5);
    std::vector<uint8_t> data = subBlocks(packCodes(codes, 2));

    const int width = int(expected.size());
    MemoryImage image(4096, 1);
    describeMemoryOutput(image, width);
    EXPECT_EQ(decodeBytes(data, {.minCodeSize = 2, .lineWidth = width, .imageHeight = 1}), int32_t(data.size() - 1));
    EXPECT_EQ(image.rowCopy(0, 0, width), expected);
    EXPECT_EQ(State.NextCode, 4096);
    EXPECT_EQ(State.CodeSize, 12);
    EXPECT_EQ(State.LzwPrefix[4095], 1);  // entry 4095 = (root 1, root 2)
    EXPECT_EQ(State.LzwSuffix[4095], 2);
}

TEST_F(DecoderCodes, MinimumCodeSizeEightAndLongStrings) {
    // 256 colours: one run of 3000 zeros is coded with ever longer strings,
    // which cross lines of width 7.
    std::vector<int> codes{256};
    int produced = 0, next = 258, len = 1;
    codes.push_back(0);
    produced = 1;
    while (produced + len + 1 <= 3000) {
        // Each new code stands for one more zero than the last.
        codes.push_back(next);
        produced += len + 1;
        ++len;
        ++next;
    }
    while (produced < 3000) {
        codes.push_back(0);
        ++produced;
    }
    codes.push_back(257);
    std::vector<uint8_t> data = subBlocks(packCodes(codes, 8));
    const int width = 7, height = (3000 + width - 1) / width;
    MemoryImage image(8, height + 1, 0xEE);
    describeMemoryOutput(image, width);
    EXPECT_EQ(decodeBytes(data, {.minCodeSize = 8, .lineWidth = width, .imageHeight = height}),
              int32_t(data.size() - 1));
    for (int r = 0; r < 3000 / width; ++r) EXPECT_EQ(image.rowCopy(r, 0, width), std::vector<uint8_t>(width, 0)) << r;
    // The last partial line stays in PixelBuffer and is never output.
    EXPECT_EQ(State.LineX, 3000 % width);
    EXPECT_EQ(image.rowCopy(3000 / width, 0, width), std::vector<uint8_t>(width, 0xEE));
}

TEST_F(DecoderCodes, StreamWithoutClearCodeStartsAsAfterOne) {
    // Each stream follows one that leaves entries 6..8, OldCode 8 and
    // FirstChar 1, none of which may count: the first code is a pixel and
    // adds no entry.
    struct Case {
        std::vector<int> codes;
        std::vector<uint8_t> pixels;
        int nextCode;
    };
    const Case cases[] = {
        {{1, 6, 5}, {1, 1, 1}, 7},                 // 6 is the code being defined: 1 1
        {{2, 0, 6, 7, 5}, {2, 0, 2, 0, 0, 2}, 9},  // 6 = 2 0, 7 = 0 2
        {{3, 7, 5}, {3, 3, 3}, 7},                 // 7 above NextCode stands for the code being defined
        {{4, 3, 6, 5}, {3, 3, 3}, 7},              // with a clear code, the same rule
        {{5}, {}, 6},                              // an end code first ends at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.codes));
        resetLibrary();
        MemoryImage image(8, 2, 0xEE);
        describeMemoryOutput(image, 6);
        std::vector<uint8_t> first = subBlocks(packCodes({4, 0, 1, 1, 0, 8, 5}, 2));
        ASSERT_EQ(decodeBytes(first, {.minCodeSize = 2, .lineWidth = 6, .imageHeight = 1}), int32_t(first.size() - 1));
        ASSERT_EQ(State.OldCode, 8);
        ASSERT_EQ(State.FirstChar, 1);

        const int width = std::max<int>(1, int(c.pixels.size()));
        describeMemoryOutput(image, width);
        std::vector<uint8_t> second = subBlocks(packCodes(c.codes, 2));
        EXPECT_EQ(decodeBytes(second, {.minCodeSize = 2, .topRow = 1, .lineWidth = width, .imageHeight = 1}),
                  int32_t(second.size() - 1));
        if (!c.pixels.empty())
            EXPECT_EQ(image.rowCopy(1, 0, width), c.pixels);
        else
            EXPECT_EQ(image.rowCopy(1, 0, 1), std::vector<uint8_t>{0xEE});
        EXPECT_EQ(State.NextCode, c.nextCode);
    }
}

TEST_F(DecoderCodes, CodeFarAboveNextCodeIsTheCodeBeingDefined) {
    std::vector<uint8_t> data = subBlocks(packCodes({4, 1, 7, 5}, 2));
    MemoryImage image(4, 1);
    describeMemoryOutput(image, 3);
    EXPECT_EQ(decodeBytes(data, {.minCodeSize = 2, .lineWidth = 3, .imageHeight = 1}), int32_t(data.size() - 1));
    EXPECT_EQ(image.rowCopy(0, 0, 3), (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(State.OldCode, 7);
}

TEST_F(DecoderCodes, DataAfterTheEndCodeStaysUnconsumed) {
    // The end code's byte is the last consumed; the padding and terminator
    // after it are left for the viewer.
    std::vector<uint8_t> raw = packCodes({4, 0, 1, 1, 0, 5}, 2);
    raw.push_back(0xAA);
    raw.push_back(0xBB);
    std::vector<uint8_t> data = subBlocks(raw);
    MemoryImage image(4, 2);
    describeMemoryOutput(image, 2);
    EXPECT_EQ(decodeBytes(data, {.minCodeSize = 2, .lineWidth = 2, .imageHeight = 2}), 4);
    EXPECT_EQ(State.SubBlockLeft, 2);
}

TEST_F(DecoderCodes, EndsAtTheTerminatorWithoutEndCode) {
    std::vector<uint8_t> data = subBlocks(packCodes({4, 0, 1, 1, 0}, 2));
    MemoryImage image(4, 2);
    describeMemoryOutput(image, 2);
    EXPECT_EQ(decodeBytes(data, {.minCodeSize = 2, .lineWidth = 2, .imageHeight = 2}), int32_t(data.size() - 1));
    EXPECT_EQ(State.EndOfData, -1);
    EXPECT_EQ(image.rowCopy(1, 0, 2), (std::vector<uint8_t>{1, 0}));
}

}  // namespace
