// Round trip against giflib's encoder: every colour count, plain and
// interlaced, narrow and wide lines, files many blocks long.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <random>
#include <vector>

#include "rastel/engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"

namespace {

using namespace testsupport;

enum class Content { Random, Runs };

std::vector<uint8_t> makePixels(int width, int height, int colours, Content content, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(width) * size_t(height));
    if (content == Content::Random) {
        for (auto& p : px) p = uint8_t(rng() % unsigned(colours));
    } else {
        // Long runs of one colour, some longer than a line.
        size_t at = 0;
        while (at < px.size()) {
            size_t run = 1 + rng() % 5000;
            uint8_t v = uint8_t(rng() % unsigned(colours));
            for (size_t i = 0; i < run && at < px.size(); ++i) px[at++] = v;
        }
    }
    return px;
}

// Encodes with giflib, decodes the whole file positioned at the raster data
// into a memory image, and compares pixel for pixel.
void roundTrip(int width, int height, int colours, bool interlaced, Content content, uint32_t seed) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height << ", " << colours << " colours, "
                                      << (interlaced ? "interlaced, " : "plain, ")
                                      << (content == Content::Random ? "random" : "runs"));
    std::vector<uint8_t> pixels = makePixels(width, height, colours, content, seed);
    EncodedImage enc = encodeWithGiflib(pixels, width, height, colours, interlaced);
    ASSERT_FALSE(enc.data.empty());
    std::vector<FrameInfo> frames = listFrames(enc.file);
    ASSERT_EQ(frames.size(), 1u);

    const int rowBytes = (width + 3) & ~3;
    MemoryImage image(rowBytes, height);
    describeMemoryOutput(image, width);
    TempFile file(enc.file);
    ::lseek(file.handle(), long(frames[0].dataOffset), SEEK_SET);
    XDISKPARMS(file.handle(), 0);
    const int32_t result = decode({.minCodeSize = enc.minCodeSize, .lineWidth = width, .imageHeight = height,
                                   .interlaced = interlaced});
    const size_t consumed = frames[0].terminator - frames[0].dataOffset;
    EXPECT_EQ(result, consumed % 12288 == 0 ? int32_t(consumed) - 12288 : int32_t(consumed));
    EXPECT_EQ(rastel::State.LineX, 0);
    int bad = -1;
    for (int r = 0; r < height && bad < 0; ++r)
        if (!std::equal(pixels.begin() + long(r) * width, pixels.begin() + long(r + 1) * width, image.row(r)))
            bad = r;
    EXPECT_EQ(bad, -1) << "first row that differs";
}

class DecoderRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { resetLibrary(); }
};

TEST_F(DecoderRoundTrip, EveryColourCountPlainAndInterlaced) {
    const int widths[] = {1, 3, 17, 64, 255, 321, 640, 1023, 2049, 6148};
    int i = 0;
    for (int colours = 2; colours <= 256; ++colours, ++i) {
        const int width = widths[i % 10];
        const int height = std::max(1, 6000 / width + (colours % 7));
        roundTrip(width, height, colours, i % 2 == 1, Content::Random, uint32_t(colours));
        roundTrip(width, height, colours, i % 2 == 0, Content::Runs, uint32_t(colours) * 31);
    }
}

TEST_F(DecoderRoundTrip, WidthsFromOneTo6148) {
    for (int width : {1, 2, 4, 5, 7, 8, 100, 1000, 4095, 4096, 4097, 6147, 6148}) {
        roundTrip(width, 13, 256, false, Content::Random, uint32_t(width));
        roundTrip(width, 13, 4, true, Content::Runs, uint32_t(width) + 1);
    }
}

TEST_F(DecoderRoundTrip, FilesFarLargerThanOneBlock) {
    // About 250 KB of coded data: twenty blocks and more.
    roundTrip(6148, 40, 256, false, Content::Random, 99);
    roundTrip(1, 3000, 2, true, Content::Random, 98);
    roundTrip(640, 480, 16, true, Content::Random, 97);
    roundTrip(800, 600, 256, false, Content::Runs, 96);
}

}  // namespace
