// Damaged data and arguments out of range: the decode ends, and nothing is
// read or written outside a buffer.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"

namespace {

using namespace testsupport;
using rastel::State;

class DecoderBadInput : public ::testing::Test {
protected:
    void SetUp() override {
        resetLibrary();
        std::memset(State.LzwPrefix, 0, sizeof State.LzwPrefix);
        std::memset(State.LzwSuffix, 0, sizeof State.LzwSuffix);
        std::memset(State.LzwLength, 0, sizeof State.LzwLength);
        Win16ResetFaults();
    }
};

TEST_F(DecoderBadInput, EmptyFileEndsAsAtTheTerminator) {
    MemoryImage image(4, 1, 0x33);
    describeMemoryOutput(image, 4);
    EXPECT_EQ(decodeBytes({}, {.minCodeSize = 2, .lineWidth = 4, .imageHeight = 1}), 0);
    EXPECT_EQ(State.EndOfData, -1);
    EXPECT_EQ(State.ReadLen, 0);
    EXPECT_EQ(State.BlockCount, 0);
    EXPECT_EQ(image.rowCopy(0, 0, 4), std::vector<uint8_t>(4, 0x33));
}

TEST_F(DecoderBadInput, FailingReadEndsTheDecode) {
    MemoryImage image(4, 1, 0x33);
    describeMemoryOutput(image, 4);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::close(fds[1]);  // a handle that no longer exists
    XDISKPARMS(uint16_t(fds[0]), 0);
    EXPECT_EQ(decode({.minCodeSize = 2, .lineWidth = 4, .imageHeight = 1}), 0);
    EXPECT_EQ(State.EndOfData, -1);
    EXPECT_EQ(State.ReadLen, 0);
}

TEST_F(DecoderBadInput, FileEndingInsideTheDataEndsWithIt) {
    // Truncated after the third line's codes, in the middle of a sub-block
    // and without terminator; stale bytes in ReadBuffer must not be read.
    std::vector<uint8_t> data = subBlocks(packCodes({4, 0, 1, 1, 0, 2, 3, 1, 1, 5}, 2));
    std::vector<uint8_t> cut(data.begin(), data.begin() + 4);
    std::memset(State.ReadBuffer, 0xFF, sizeof State.ReadBuffer);
    MemoryImage image(4, 4, 0x33);
    describeMemoryOutput(image, 2);
    const int32_t result = decodeBytes(cut, {.minCodeSize = 2, .lineWidth = 2, .imageHeight = 4});
    // All four bytes were consumed; the empty read that followed counts
    // nothing.
    EXPECT_EQ(result, 4);
    EXPECT_EQ(State.EndOfData, -1);
    EXPECT_EQ(image.rowCopy(0, 0, 2), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(image.rowCopy(1, 0, 2), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(image.rowCopy(2, 0, 2), (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(image.rowCopy(3, 0, 2), (std::vector<uint8_t>{0x33, 0x33}));
    EXPECT_EQ(State.LineX, 0);
}

TEST_F(DecoderBadInput, PrefixChainLongerThanTheStackEndsTheDecode) {
    // 7 lies above NextCode 6 and becomes the old code; the next 7 is the
    // code being defined and makes entry 7 its own prefix; the 7 after that
    // walks a chain that never reaches a root.
    std::vector<uint8_t> lut(State.Lut, State.Lut + 512);
    std::vector<uint16_t> prefixHead(State.LzwPrefix, State.LzwPrefix + 6);
    std::vector<uint8_t> data = subBlocks(packCodes({4, 0, 7, 7, 7, 1, 5}, 2));
    MemoryImage image(16, 1, 0x33);
    describeMemoryOutput(image, 5);
    const int32_t result = decodeBytes(data, {.minCodeSize = 2, .lineWidth = 5, .imageHeight = 1});
    EXPECT_EQ(State.LzwPrefix[7], 7);
    EXPECT_EQ(State.EndOfData, -1);
    EXPECT_LT(result, int32_t(data.size() - 1));  // the codes after it stay unread
    // 0, 0 0, 0 0 0 went out; nothing of the endless string did.
    EXPECT_EQ(image.rowCopy(0, 0, 5), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(State.LineX, 1);
    // The fields around the stack are intact.
    EXPECT_EQ(std::vector<uint8_t>(State.Lut, State.Lut + 512), lut);
    EXPECT_EQ(std::vector<uint16_t>(State.LzwPrefix, State.LzwPrefix + 6), prefixHead);
    EXPECT_EQ(State.LzwLength[4095], 0);
}

TEST_F(DecoderBadInput, CyclesInALeftoverTableAreBoundedToo) {
    // A first code above the roots takes its string from a table left over
    // from other data: 300 leads into a cycle 300 -> 301 -> 300, which the
    // code being defined next walks.
    State.LzwPrefix[300] = 301;
    State.LzwPrefix[301] = 300;
    std::vector<uint8_t> data = subBlocks(packCodes({300, 258, 0, 257}, 8));
    MemoryImage image(4, 1, 0x33);
    describeMemoryOutput(image, 2);
    decodeBytes(data, {.minCodeSize = 8, .lineWidth = 2, .imageHeight = 1});
    EXPECT_EQ(State.EndOfData, -1);
    EXPECT_EQ(image.rowCopy(0, 0, 2), (std::vector<uint8_t>{0x33, 0x33}));
}

TEST_F(DecoderBadInput, CorruptedStreamsNeverWriteOutsideTheBuffers) {
    // Random bytes in well-formed sub-blocks, at every code size; the
    // sanitizers and the guard bytes watch the writes.
    std::vector<uint8_t> lut(State.Lut, State.Lut + 512);
    uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> raw(100 + round * 37);
        for (auto& b : raw) {
            seed = seed * 1103515245u + 12345u;
            b = uint8_t(seed >> 16);
        }
        const int size = 2 + round % 7;
        const int width = 1 + round % 13;
        MemoryImage image(16, 8);
        describeMemoryOutput(image, width);
        decodeBytes(subBlocks(raw),
                    {.minCodeSize = size, .lineWidth = width, .imageHeight = 8, .interlaced = round % 2 == 1});
        ASSERT_LE(State.LineX, width);
    }
    EXPECT_EQ(std::vector<uint8_t>(State.Lut, State.Lut + 512), lut);
    EXPECT_EQ(Win16FaultCount(), 0u);
}

TEST_F(DecoderBadInput, LineWidthsOutsidePixelBufferDecodeNothing) {
    std::vector<uint8_t> data = subBlocks(packCodes({4, 0, 1, 1, 0, 5}, 2));
    MemoryImage image(8, 2, 0x33);
    describeMemoryOutput(image, 2);
    std::memset(State.PixelBuffer, 0x44, sizeof State.PixelBuffer);
    for (int width : {0, 6149, -1, -32768}) {
        long filePos = -1;
        EXPECT_EQ(decodeBytes(data, {.minCodeSize = 2, .lineWidth = width, .imageHeight = 2}, &filePos), -12288)
            << width;
        EXPECT_EQ(filePos, 0) << width;
    }
    EXPECT_EQ(State.PixelBuffer[0], 0x44);
    EXPECT_EQ(image.rowCopy(0, 0, 8), std::vector<uint8_t>(8, 0x33));
    // The widest line that fits still decodes.
    EXPECT_EQ(decodeBytes(data, {.minCodeSize = 2, .lineWidth = 6148, .imageHeight = 1}), int32_t(data.size() - 1));
    EXPECT_EQ(State.LineX, 4);
}

TEST_F(DecoderBadInput, RowsOutsideTheMemoryImageAreSkipped) {
    // Six lines into a four-row image, from row -1: rows -1 and 4 fall
    // outside and would land in the head or past the end.
    std::vector<int> codes{4};
    for (int line = 0; line < 6; ++line)
        for (int i = 0; i < 2; ++i) codes.push_back(line % 4);
    codes.push_back(5);
    std::vector<uint8_t> data = subBlocks(packCodes(codes, 2));
    MemoryImage image(4, 4, 0x33);
    std::vector<uint8_t> head(image.bytes(), image.bytes() + 1064);
    describeMemoryOutput(image, 4);
    decodeBytes(data, {.minCodeSize = 2, .topRow = -1, .lineWidth = 2, .imageHeight = 6});
    EXPECT_EQ(std::vector<uint8_t>(image.bytes(), image.bytes() + 1064), head);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(image.rowCopy(r, 0, 2), std::vector<uint8_t>(2, uint8_t((r + 1) % 4))) << r;
    EXPECT_EQ(Win16FaultCount(), 0u);  // skipped, not refused
}

TEST_F(DecoderBadInput, PointerNotCoveringTheRowCopiesNothing) {
    // The viewer's bitmap is smaller than the rows it describes: the copy of
    // a row outside it is skipped and the decode goes on.
    HGLOBAL small = GlobalAlloc(GHND, 1064 + 4 * 2);
    FarPtr p = GlobalLock(small);
    std::vector<int> codes{4};
    for (int line = 0; line < 4; ++line)
        for (int i = 0; i < 4; ++i) codes.push_back(line);
    codes.push_back(5);
    std::vector<uint8_t> data = subBlocks(packCodes(codes, 2));
    XSETWINPARMS(1, 0, 0, 0, 0, 0, 0, 0, 4);
    SETSCREENPARMS(4, 4);
    SETMEMBUFF(1);
    PASSMEMDIBPTR(p);
    SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
    EXPECT_EQ(decodeBytes(data, {.minCodeSize = 2, .lineWidth = 4, .imageHeight = 4}), int32_t(data.size() - 1));
    EXPECT_EQ(State.LineRow, 4);
    // Rows 2 and 3 are the block's two rows; rows 0 and 1 lie past its end.
    EXPECT_EQ(Win16PeekByte(Win16HugeAdd(p, 1064)), 3);
    EXPECT_EQ(Win16PeekByte(Win16HugeAdd(p, 1068)), 2);
    EXPECT_EQ(Win16FaultCount(), 0u);  // the library saw it, no access was tried
    GlobalFree(small);
}

}  // namespace
