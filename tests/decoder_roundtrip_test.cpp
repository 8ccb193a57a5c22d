// Round trip against giflib's encoder: every colour count, plain and
// interlaced, narrow and wide lines, files many blocks long.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <gif_lib.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"

namespace {

using namespace testsupport;

// Picks how long the strings are that the encoder finds: about a pixel or two in noise, very long
// in runs, and a mix of both in bands.
enum class Content {
    Random,
    Runs,
    Bands
};

// The generator starts from the caller's seed, so a failing case comes back with the same pixels.
// Each value is reduced modulo colours, which keeps it a valid colour index.
std::vector<uint8_t> makePixels(int width, int height, int colours, Content content, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(width) * size_t(height));
    if (content == Content::Random) {
        for (auto& p : px) p = uint8_t(rng() % unsigned(colours));
    } else if (content == Content::Bands) {
        // Dithered gradients, where long and short strings mix, between
        // bands of noise: the decoder's runs change their ways of writing
        // strings many times, across clear codes and history slides.
        for (int y = 0; y < height; ++y) {
            // Of each 21 rows the first 14 are gradient and the last 7 noise: row 13 gives 13 / 7
            // = 1, row 14 gives 2 and begins the noise.
            const bool noise = (y / 7) % 3 == 2;
            for (int x = 0; x < width; ++x) {
                const unsigned level = unsigned(x) * unsigned(colours) / unsigned(width);
                // About one pixel in eight goes up a level, which breaks the gradient's long
                // strings. The modulo below turns a step past the top level into 0.
                const unsigned v = noise ? rng() : level + (rng() % 8 == 0);
                px[size_t(y) * size_t(width) + size_t(x)] = uint8_t(v % unsigned(colours));
            }
        }
    } else {
        // Long runs of one colour, some longer than a line.
        size_t at = 0;
        // A run of 5000 pixels at width 17 covers 294 lines; the test on `at` cuts the last run at
        // the end of the image.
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
                                      << (content == Content::Random ? "random"
                                          : content == Content::Runs ? "runs"
                                                                     : "bands"));
    std::vector<uint8_t> pixels = makePixels(width, height, colours, content, seed);
    EncodedImage enc = encodeWithGiflib(pixels, width, height, colours, interlaced);
    // A failed ASSERT leaves only this function, so the calling test goes on with its next image.
    ASSERT_FALSE(enc.data.empty());
    std::vector<FrameInfo> frames = listFrames(enc.file);
    ASSERT_EQ(frames.size(), 1u);

    // Rows in memory are rounded up to 4 bytes: width 17 takes 20, while the decoder is still told
    // 17 pixels a line.
    const int rowBytes = (width + 3) & ~3;
    MemoryImage image(rowBytes, height);
    describeMemoryOutput(image, width);
    TempFile file(enc.file);
    ::lseek(file.handle(), long(frames[0].dataOffset), SEEK_SET);
    XDISKPARMS(file.handle(), 0);
    const int32_t result = decode(
        {.minCodeSize = enc.minCodeSize, .lineWidth = width, .imageHeight = height, .interlaced = interlaced});
    // The returned count must stop short of the terminator, so input bytes taken ahead and not
    // given back would show here.
    const size_t consumed = frames[0].terminator - frames[0].dataOffset;
    EXPECT_EQ(result, int32_t(consumed));
    // A pixel too many or too few leaves a line begun, except at width 1, where each pixel
    // completes one.
    EXPECT_EQ(rastel::State.LineX, 0);
    int bad = -1;
    for (int r = 0; r < height && bad < 0; ++r)
        if (!std::equal(pixels.begin() + long(r) * width, pixels.begin() + long(r + 1) * width, image.row(r))) bad = r;
    EXPECT_EQ(bad, -1) << "first row that differs";
}

class DecoderRoundTrip : public ::testing::Test {
protected:
    // Runs once per test, not per roundTrip, so the images within a test follow each other without
    // this reset.
    void SetUp() override { resetLibrary(); }
};

TEST_F(DecoderRoundTrip, EveryColourCountPlainAndInterlaced) {
    const int widths[] = {1, 3, 17, 64, 255, 321, 640, 1023, 2049, 6148};
    int i = 0;
    for (int colours = 2; colours <= 256; ++colours, ++i) {
        const int width = widths[i % 10];
        // Keeps images near 6000 pixels at the narrower widths. At 21 colours the width is 6148,
        // and 6000 / 6148 + 21 % 7 is 0, which max raises to 1.
        const int height = std::max(1, 6000 / width + (colours % 7));
        // The two calls take opposite row orders, so each colour count is decoded both plain and
        // interlaced, with i's parity deciding which content gets which.
        roundTrip(width, height, colours, i % 2 == 1, Content::Random, uint32_t(colours));
        roundTrip(width, height, colours, i % 2 == 0, Content::Runs, uint32_t(colours) * 31);
    }
}

TEST_F(DecoderRoundTrip, WidthsFromOneTo6148) {
    // The reference model's line buffer holds 6148 pixels, so the last width fills it exactly.
    // With 13 rows each of the four interlace passes has rows to fill: 0 and 8, then 4 and 12,
    // then 2, 6 and 10, then the odd ones.
    for (int width : {1, 2, 4, 5, 7, 8, 100, 1000, 4095, 4096, 4097, 6147, 6148}) {
        roundTrip(width, 13, 256, false, Content::Random, uint32_t(width));
        roundTrip(width, 13, 4, true, Content::Runs, uint32_t(width) + 1);
    }
}

TEST_F(DecoderRoundTrip, GradientsBetweenNoise) {
    // The fewer the colours for the width, the longer a gradient level lasts: about 23 pixels
    // here, 256 at width 1024 with 4 colours.
    roundTrip(6000, 120, 256, false, Content::Bands, 95);
    roundTrip(3000, 90, 64, true, Content::Bands, 94);
    roundTrip(1024, 200, 4, false, Content::Bands, 93);
    roundTrip(6000, 200, 16, false, Content::Bands, 90);
}

TEST_F(DecoderRoundTrip, FilesFarLargerThanOneBlock) {
    // About 250 KB of coded data: twenty blocks and more.
    roundTrip(6148, 40, 256, false, Content::Random, 99);
    // At width 1 each pixel ends a line, so the interlaced row step is taken for each of the 3000
    // pixels.
    roundTrip(1, 3000, 2, true, Content::Random, 98);
    roundTrip(640, 480, 16, true, Content::Random, 97);
    roundTrip(800, 600, 256, false, Content::Runs, 96);
}

// Several encoders leave out the clear code at the start of the data. A
// second frame written so must decode as giflib decodes it, whatever the
// first frame left in the table.
TEST_F(DecoderRoundTrip, FrameWithoutClearCodeMatchesGiflib) {
    const int width = 97, height = 41;
    std::vector<uint8_t> first = makePixels(width, height, 16, Content::Runs, 5);
    std::vector<uint8_t> second = makePixels(width, height, 16, Content::Random, 6);
    EncodedImage a = encodeWithGiflib(first, width, height, 16, false);
    EncodedImage b = encodeWithGiflib(second, width, height, 16, false);
    ASSERT_FALSE(a.file.empty());
    ASSERT_FALSE(b.data.empty());
    // The trailer byte must be last, because the copy below drops it to append the second frame.
    ASSERT_EQ(a.file.back(), 0x3B);
    std::vector<int> codes = unpackCodes(unframe(b.data), b.minCodeSize);
    ASSERT_EQ(codes.front(), 1 << b.minCodeSize);
    // Only the leading clear code goes. The first code after it is read at the same starting
    // width, so the others keep their meaning for a decoder that starts with a fresh table.
    codes.erase(codes.begin());

    std::vector<uint8_t> file(a.file.begin(), a.file.end() - 1);
    // A GIF image descriptor with 16-bit fields low byte first (97 is 0x61, 0x00), flags 0 for no
    // local colour table and no interlacing, then the minimum code size.
    const uint8_t descriptor[] = {0x2C,
                                  0,
                                  0,
                                  0,
                                  0,
                                  uint8_t(width),
                                  uint8_t(width >> 8),
                                  uint8_t(height),
                                  uint8_t(height >> 8),
                                  0,
                                  uint8_t(b.minCodeSize)};
    file.insert(file.end(), std::begin(descriptor), std::end(descriptor));
    std::vector<uint8_t> data = subBlocks(packCodes(codes, b.minCodeSize));
    file.insert(file.end(), data.begin(), data.end());
    file.push_back(0x3B);
    TempFile f(file);

    // The oracle reads it as the encoder meant.
    int err = 0;
    GifFileType* gif = DGifOpenFileName(f.path().c_str(), &err);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 2);
    // Copied before DGifCloseFile, which frees the saved images.
    std::vector<uint8_t> expected(gif->SavedImages[1].RasterBits, gif->SavedImages[1].RasterBits + width * height);
    DGifCloseFile(gif, &err);
    ASSERT_EQ(expected, second);

    std::vector<FrameInfo> frames = listFrames(file);
    ASSERT_EQ(frames.size(), 2u);
    MemoryImage image(width, height);
    describeMemoryOutput(image, width);
    // Both frames go into the same image with no reset between them, so the second meets the table
    // the first left and then overwrites its rows.
    for (const FrameInfo& frame : frames) {
        ::lseek(f.handle(), long(frame.dataOffset), SEEK_SET);
        XDISKPARMS(f.handle(), 0);
        EXPECT_EQ(decode({.minCodeSize = frame.minCodeSize, .lineWidth = width, .imageHeight = height}),
                  int32_t(frame.terminator - frame.dataOffset));
    }
    int bad = -1;
    for (int r = 0; r < height && bad < 0; ++r)
        if (!std::equal(expected.begin() + long(r) * width, expected.begin() + long(r + 1) * width, image.row(r)))
            bad = r;
    EXPECT_EQ(bad, -1) << "first row that differs";
}

}  // namespace
