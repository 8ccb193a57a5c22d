// The decoder's file input: 12288-byte blocks, sub-blocks that straddle
// them, and the byte count it reports.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <random>
#include <vector>

#include "engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"

namespace {

using namespace testsupport;
using rastel::State;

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
        EXPECT_EQ(result, int32_t(data.size() - 1)) << size;
        bool same = true;
        for (int r = 0; r < height && same; ++r)
            same = std::equal(pixels.begin() + long(r) * width, pixels.begin() + long(r + 1) * width, image.row(r));
        EXPECT_TRUE(same) << "sub-blocks of " << size;
    }
}

// Coded data of exactly `length` bytes from the first length byte on, its
// last code in the last byte: at code size 7 every code is one byte while a
// clear code comes every 100 codes. With `endCode` the last code is the end
// code and the terminator follows; without it the file ends there.
struct SizedData {
    std::vector<uint8_t> file;
    int pixels = 0;
};

SizedData sizedData(size_t length, bool endCode) {
    // Sub-blocks of 255 and one shorter one; a remainder of one byte splits
    // the last full sub-block in two.
    std::vector<size_t> sizes(length / 256, 255);
    const size_t rest = length % 256;
    if (rest == 1) {
        sizes.back() = 127;
        sizes.push_back(128);
    } else if (rest > 1) {
        sizes.push_back(rest - 1);
    }
    size_t codeCount = length - sizes.size();
    SizedData d;
    std::vector<uint8_t> codes;
    for (size_t i = 0; i < codeCount; ++i) {
        const bool last = i + 1 == codeCount;
        if (last && endCode)
            codes.push_back(129);
        else if (i % 100 == 0)
            codes.push_back(128);
        else
            codes.push_back(uint8_t(d.pixels++ % 128));
    }
    size_t at = 0;
    for (size_t n : sizes) {
        d.file.push_back(uint8_t(n));
        d.file.insert(d.file.end(), codes.begin() + long(at), codes.begin() + long(at + n));
        at += n;
    }
    if (endCode) d.file.insert(d.file.end(), {0, 0x3B});
    return d;
}

TEST_F(DecoderBlocks, ByteCountIsExactAtEveryBlockEnd) {
    struct Case {
        size_t length;
        long blocksRead;  // with the end code
    };
    const Case cases[] = {{12286, 1}, {12287, 1}, {12288, 1}, {12289, 2}, {24576, 2}};
    for (const Case& c : cases) {
        for (bool endCode : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.length << (endCode ? " bytes, end code" : " bytes, file cut"));
            resetLibrary();
            SizedData d = sizedData(c.length, endCode);
            ASSERT_EQ(d.file.size(), c.length + (endCode ? 2 : 0));
            SETMEMBUFF(0);
            TempFile file(d.file);
            XDISKPARMS(file.handle(), 0);
            EXPECT_EQ(decode({.minCodeSize = 7, .lineWidth = 1, .imageHeight = 1}), int32_t(c.length));
            EXPECT_EQ(GETFILELOC(), int32_t(c.length));
            EXPECT_EQ(State.LineRow, d.pixels);
            EXPECT_EQ(State.EndOfData, endCode ? 0 : -1);
            if (endCode) {
                EXPECT_EQ(file.position(), std::min(long(d.file.size()), c.blocksRead * 12288));
            }
        }
    }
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
    EXPECT_EQ(first, int32_t(enc.data.size() - 1));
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
