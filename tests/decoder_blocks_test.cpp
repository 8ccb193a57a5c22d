// The decoder's file input: 12288-byte blocks, sub-blocks that straddle
// them, and the byte count it reports.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <random>
#include <vector>

#include "rastel/engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"

namespace {

using namespace testsupport;
using rastel::State;

// Raw LZW bytes of a giflib-encoded image, without the sub-block framing.
std::vector<uint8_t> unframe(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> raw;
    for (size_t at = 0; at < data.size() && data[at] != 0; at += data[at] + 1u)
        raw.insert(raw.end(), data.begin() + long(at) + 1, data.begin() + long(at) + 1 + data[at]);
    return raw;
}

// The result when the last consumed byte ends a block: that block is not
// counted yet.
int32_t expectedResult(size_t consumed) {
    return consumed % 12288 == 0 ? int32_t(consumed) - 12288 : int32_t(consumed);
}

class DecoderBlocks : public ::testing::Test {
protected:
    void SetUp() override { resetLibrary(); }
};

TEST_F(DecoderBlocks, SamePixelsWhereverTheBlockBoundariesFall) {
    const int width = 300, height = 150;
    std::mt19937 rng(7);
    std::vector<uint8_t> pixels(size_t(width) * height);
    for (auto& p : pixels) p = uint8_t(rng() % 256);
    EncodedImage enc = encodeWithGiflib(pixels, width, height, 256, false);
    ASSERT_FALSE(enc.data.empty());
    const std::vector<uint8_t> raw = unframe(enc.data);
    ASSERT_GT(raw.size(), 3 * 12288u);

    // 10: a length byte is the last byte of the first block (1117 * 11 =
    // 12287); 255: a length byte starts the second block; 1: every other
    // byte is a length byte.
    for (size_t size : {10u, 255u, 254u, 1u, 2u, 127u}) {
        std::vector<uint8_t> data = subBlocks(raw, size);
        if (size == 10) {
            ASSERT_EQ(data[12287], 10);
        }
        if (size == 255) {
            ASSERT_EQ(data[12288], 255);
        }
        MemoryImage image(width, height);
        describeMemoryOutput(image, width);
        int32_t result = decodeBytes(data, {.minCodeSize = 8, .lineWidth = width, .imageHeight = height});
        EXPECT_EQ(result, expectedResult(data.size() - 1)) << size;
        bool same = true;
        for (int r = 0; r < height && same; ++r)
            same = std::equal(pixels.begin() + long(r) * width, pixels.begin() + long(r + 1) * width, image.row(r));
        EXPECT_TRUE(same) << "sub-blocks of " << size;
    }
}

TEST_F(DecoderBlocks, EndCodeInTheLastByteOfABlockGivesAResult12288Short) {
    // 10880 codes of 9 bits are exactly 12240 bytes: 48 full sub-blocks of
    // 255, 12288 bytes in the file. A clear code every 200 codes keeps the
    // width at 9 bits.
    std::vector<int> codes;
    int pixels = 0;
    for (int group = 0; group < 54; ++group) {
        codes.push_back(256);
        for (int i = 0; i < 199; ++i, ++pixels) codes.push_back(i % 256);
    }
    codes.push_back(256);
    for (int i = 0; i < 78; ++i, ++pixels) codes.push_back(i);
    codes.push_back(257);
    std::vector<uint8_t> raw = packCodes(codes, 8);
    ASSERT_EQ(raw.size(), 12240u);
    std::vector<uint8_t> data = subBlocks(raw);
    ASSERT_EQ(data.size(), 12289u);

    SETMEMBUFF(0);
    TempFile file(data);
    XDISKPARMS(file.handle(), 0);
    EXPECT_EQ(decode({.minCodeSize = 8, .lineWidth = 1, .imageHeight = 1}), 0);
    EXPECT_EQ(State.ReadPos, 0);
    EXPECT_EQ(State.BlockCount, 0);
    EXPECT_EQ(GETFILELOC(), 0);
    EXPECT_EQ(State.LineRow, pixels);
    EXPECT_EQ(file.position(), 12288);  // the terminator was never read
}

TEST_F(DecoderBlocks, OneReadPerBlockAndTheCountGoesOnAcrossCalls) {
    // Two images back to back in one file, as a multi-frame GIF holds them.
    std::vector<uint8_t> pixels(200 * 200);
    std::mt19937 rng(3);
    for (auto& p : pixels) p = uint8_t(rng() % 16);
    EncodedImage enc = encodeWithGiflib(pixels, 200, 200, 16, false);
    std::vector<uint8_t> file = enc.data;
    file.insert(file.end(), enc.data.begin(), enc.data.end());
    ASSERT_GT(enc.data.size(), 12288u);

    MemoryImage image(200, 200);
    describeMemoryOutput(image, 200);
    TempFile f(file);
    XDISKPARMS(f.handle(), 0);
    const int32_t first = decode({.minCodeSize = enc.minCodeSize, .lineWidth = 200, .imageHeight = 200});
    EXPECT_EQ(first, expectedResult(enc.data.size() - 1));
    EXPECT_EQ(f.position() % 12288, 0);  // whole blocks only
    EXPECT_EQ(f.position(), (first / 12288 + 1) * 12288);

    // The viewer seeks to the next image and starts over.
    ::lseek(f.handle(), long(enc.data.size()), SEEK_SET);
    XDISKPARMS(f.handle(), 0);
    EXPECT_EQ(decode({.minCodeSize = enc.minCodeSize, .lineWidth = 200, .imageHeight = 200}), first);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 200, image.row(0)));
    EXPECT_TRUE(std::equal(pixels.end() - 200, pixels.end(), image.row(199)));
}

}  // namespace
