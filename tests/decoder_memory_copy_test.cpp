// Where a line's output reads nothing but the line from PixelBuffer (the
// copy into the memory image, the 24-bit expansion for the window), the
// decoder hands it over straight from its history. The result must be what
// the output through PixelBuffer gives: the same image bytes, window pixels,
// PixelBuffer, TGA buffer and row state after the decode, for every line
// length the viewer can set against the image width, full and partial last
// lines, both row orders. The output through PixelBuffer is forced by a
// transparent colour that no pixel has, which changes nothing in the image.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"
#include "support/test_screen.h"

namespace {

using rastel::State;
using testsupport::DecodeArgs;
using testsupport::MemoryImage;

struct Outcome {
    int32_t result = 0;
    std::vector<uint8_t> image, pixelBuffer, tgaBuffer;
    std::vector<testsupport::Rgb> window;
    uint16_t lineRow = 0, lineX = 0;
};

struct Case {
    int width, height;  // of the encoded picture
    int lineWidth;      // XDECOMPRESS's line width (other than width: the data ends mid-line)
    int lineLength;     // XSETWINPARMS's line length, whence LineBytes
    bool interlaced;
};

// The same lines for the memory copy and the window: the line length sets
// both LineBytes and the pixels drawn.
const Case kLineCases[] = {
    {64, 40, 64, 64, false},     // line length = width
    {64, 40, 64, 60, false},     // fewer than the pixels decoded
    {64, 40, 64, 80, false},     // more: PixelBuffer's stale bytes past the line
    {61, 30, 61, 61, true},      // odd width (LineBytes rounded down to 60)
    {100, 10, 300, 300, false},  // the data ends a third into a line
    {7, 50, 7, 8, true},        {1, 20, 1, 4, false}, {1000, 12, 1000, 1000, true},
};

Outcome decodeOnce(const testsupport::EncodedImage& enc, const Case& c, bool throughPixelBuffer) {
    testsupport::resetLibrary();
    // Stale bytes past the line, which a copy of more than a line takes.
    for (size_t i = 0; i < sizeof State.PixelBuffer; ++i) State.PixelBuffer[i] = uint8_t(i * 13 + 5);
    const int rows = c.height * c.width / c.lineWidth + 2;
    MemoryImage image(c.lineLength + 8, rows, 0xEE);
    testsupport::describeMemoryOutput(image, c.lineLength);
    if (throughPixelBuffer) {
        State.TransparentMode = 1;
        State.TransparentIndex = 200;  // the pictures have 16 colours
    }
    DecodeArgs a;
    a.minCodeSize = enc.minCodeSize;
    a.lineWidth = c.lineWidth;
    a.imageHeight = rows;
    a.interlaced = c.interlaced;
    Outcome o;
    o.result = testsupport::decodeBytes(enc.data, a);
    o.image.assign(image.bytes(), image.bytes() + image.size());
    o.pixelBuffer.assign(State.PixelBuffer, State.PixelBuffer + sizeof State.PixelBuffer);
    o.lineRow = State.LineRow;
    o.lineX = State.LineX;
    State.TransparentMode = 0;
    return o;
}

// The same decode onto a 24-bit window too (memBuffMode 3) or only (2).
Outcome decodeOnWindow(const testsupport::EncodedImage& enc, const Case& c, uint16_t memBuffMode,
                       bool throughPixelBuffer) {
    testsupport::resetLibrary();
    for (size_t i = 0; i < sizeof State.PixelBuffer; ++i) State.PixelBuffer[i] = uint8_t(i * 13 + 5);
    const int rows = c.height * c.width / c.lineWidth + 2;
    MemoryImage image(c.lineLength + 8, rows, 0xEE);
    testsupport::TestScreen screen(24, int16_t(c.lineLength + 8), int16_t(rows), 4);
    EXPECT_TRUE(screen.ready());
    screen.describe(1, 3, 0, 0, c.lineLength);
    SETSCREENPARMS(int16_t(image.rowBytes()), int16_t(image.rows()));
    SETMEMBUFF(int16_t(memBuffMode));
    PASSMEMDIBPTR(image.far());
    SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
    GETCOLORDEPTH(24);
    for (int i = 0; i < 256; ++i) SAVEDACTBL24(int16_t(i * 7), int16_t(255 - i), int16_t(i * 3 + 1), int16_t(i));
    INITTRUDIB(c.lineLength, 1);
    if (throughPixelBuffer) {
        State.TransparentMode = 1;
        State.TransparentIndex = 200;
    }
    DecodeArgs a;
    a.minCodeSize = enc.minCodeSize;
    a.lineWidth = c.lineWidth;
    a.imageHeight = rows;
    a.interlaced = c.interlaced;
    Outcome o;
    o.result = testsupport::decodeBytes(enc.data, a);
    if (memBuffMode & 1) o.image.assign(image.bytes(), image.bytes() + image.size());
    o.window = screen.snapshot();
    o.pixelBuffer.assign(State.PixelBuffer, State.PixelBuffer + sizeof State.PixelBuffer);
    o.tgaBuffer.assign(State.TgaBuffer, State.TgaBuffer + sizeof State.TgaBuffer);
    o.lineRow = State.LineRow;
    o.lineX = State.LineX;
    State.TransparentMode = 0;
    State.ColorDepth = 8;
    return o;
}

TEST(DecoderMemoryCopy, StraightFromTheHistoryAsThroughPixelBuffer) {
    std::mt19937 random(2025);
    for (const Case& c : kLineCases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", line " << c.lineWidth << ", length "
                                          << c.lineLength << (c.interlaced ? ", interlaced" : ""));
        // Runs of one colour, so that long strings come from the history.
        std::vector<uint8_t> px(size_t(c.width) * size_t(c.height));
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i / (1 + random() % 40) + random() % 2) % 16);
        const auto enc = testsupport::encodeWithGiflib(px, c.width, c.height, 16, false);
        ASSERT_FALSE(enc.data.empty());
        const Outcome direct = decodeOnce(enc, c, false), reference = decodeOnce(enc, c, true);
        EXPECT_EQ(direct.result, reference.result);
        EXPECT_EQ(direct.image, reference.image);
        EXPECT_EQ(direct.pixelBuffer, reference.pixelBuffer);
        EXPECT_EQ(direct.lineRow, reference.lineRow);
        EXPECT_EQ(direct.lineX, reference.lineX);
        if (HasFailure()) return;
    }
}

TEST(DecoderMemoryCopy, WindowLinesStraightFromTheHistoryAsThroughPixelBuffer) {
    std::mt19937 random(2026);
    for (const Case& c : kLineCases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", line " << c.lineWidth << ", length "
                                          << c.lineLength << (c.interlaced ? ", interlaced" : ""));
        // Long runs and 256 colours, so that strings come from the history
        // and the expansion takes its table.
        std::vector<uint8_t> px(size_t(c.width) * size_t(c.height));
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i / (1 + random() % 40)) * 37 + random() % 2);
        for (uint8_t& p : px) p = p == 200 ? 201 : p;  // the transparent index stays absent
        const auto enc = testsupport::encodeWithGiflib(px, c.width, c.height, 256, false);
        ASSERT_FALSE(enc.data.empty());
        const Outcome reference = decodeOnWindow(enc, c, 3, true);
        for (uint16_t mode : {3, 2}) {
            SCOPED_TRACE(::testing::Message() << "memBuffMode " << mode);
            const Outcome direct = decodeOnWindow(enc, c, mode, false);
            EXPECT_EQ(direct.result, reference.result);
            if (mode & 1) {
                EXPECT_EQ(direct.image, reference.image);
            }
            EXPECT_EQ(direct.window, reference.window);
            EXPECT_EQ(direct.pixelBuffer, reference.pixelBuffer);
            EXPECT_EQ(direct.tgaBuffer, reference.tgaBuffer);
            EXPECT_EQ(direct.lineRow, reference.lineRow);
            EXPECT_EQ(direct.lineX, reference.lineX);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
