// The decoder against a plain transcription of the decoding rules: pixel by
// pixel, byte by byte, one stack push per pixel. On valid and damaged
// streams alike both must leave the same pixels, PixelBuffer, code table,
// bit input and byte count, also for streams without a clear code and for
// two calls in a row.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"

namespace {

using namespace testsupport;
using rastel::State;

// Everything a decode reads and leaves, kept apart from the library.
struct Model {
    std::vector<uint8_t> file;
    size_t filePos = 0;
    uint8_t readBuffer[12288] = {};
    int blockCount = -1, readPos = 0, readLen = 0, endOfData = 0;
    uint32_t bitBuffer = 0;
    int bitCount = 0, subBlockLeft = 0;
    uint8_t suffix[4096] = {};
    uint16_t prefix[4096] = {};
    int clearCode = 0, endCode = 0, nextCode = 0, codeSize = 0, codeLimit = 0, oldCode = 0, inCode = 0;
    uint8_t firstChar = 0;
    uint8_t pixelBuffer[6148] = {};
    int lineX = 0, lineRow = 0, topRow = 0, endRow = 0, passIndex = 0, width = 0;
    bool interlaced = false;
    int rows = 0;
    std::vector<uint8_t> image;  // rows * width, top row first

    int p = 0;  // position in readBuffer
    int blocksThisCall = 0;

    // False when the read delivered nothing; after a block of this call the
    // count then stays at that block's end.
    bool blockRead() {
        const int before = blocksThisCall++ ? readLen : 0;
        ++blockCount;
        size_t n = std::min<size_t>(12288, file.size() - filePos);
        std::memcpy(readBuffer, file.data() + filePos, n);
        filePos += n;
        if (n == 0 && before) {
            --blockCount;
            readPos = before;
            return false;
        }
        readLen = int(n);
        readPos = 0;
        return n != 0;
    }
    // ReadPos counts the bytes consumed in the block, up to ReadLen.
    void consume() {
        readPos = ++p;
        if (p == readLen) p = 0;
    }
    bool ended() {
        endOfData = -1;
        return false;
    }
    bool dataByte(uint8_t& b) {
        if (p == 0 && !blockRead()) return ended();
        if (subBlockLeft == 0) {
            if (readBuffer[p] == 0) {
                readPos = p;
                return ended();
            }
            subBlockLeft = readBuffer[p];
            consume();
            if (p == 0 && !blockRead()) return ended();
        }
        b = readBuffer[p];
        consume();
        --subBlockLeft;
        return true;
    }
    bool fetch(int& code) {
        while (bitCount < codeSize) {
            uint8_t b;
            if (!dataByte(b)) return false;
            bitBuffer |= uint32_t(b) << bitCount;
            bitCount += 8;
        }
        code = int(bitBuffer & ((1u << codeSize) - 1));
        bitBuffer >>= codeSize;
        bitCount -= codeSize;
        return true;
    }
    void putPixel(uint8_t v) {
        pixelBuffer[lineX++] = v;
        if (lineX == width) {
            const int16_t r = int16_t(lineRow);
            if (r >= 0 && r < rows) std::memcpy(image.data() + size_t(r) * width, pixelBuffer, width);
            static const int steps[5] = {8, 8, 4, 2, 0};
            if (!interlaced) {
                lineRow = uint16_t(lineRow + 1);
            } else {
                lineRow = uint16_t(lineRow + steps[passIndex]);
                while (lineRow >= endRow && passIndex < 4) {
                    ++passIndex;
                    lineRow = uint16_t(topRow + steps[passIndex] / 2);
                }
            }
            lineX = 0;
        }
    }
    void init(int minCodeSize) {
        clearCode = 1 << minCodeSize;
        endCode = clearCode + 1;
        nextCode = clearCode + 2;
        codeSize = minCodeSize + 1;
        codeLimit = 1 << codeSize;
    }
    void decode(int minCodeSize, int top, int w, int h, bool il) {
        topRow = top;
        width = w;
        interlaced = il;
        lineX = 0;
        lineRow = top;
        endRow = uint16_t(top + h);
        passIndex = 0;
        p = 0;
        subBlockLeft = 0;
        endOfData = 0;
        bitCount = 0;
        bitBuffer = 0;
        blocksThisCall = 0;
        init(minCodeSize);
        uint8_t stack[4096];
        // The first code is taken as the first after a clear code.
        bool first = true;
        for (;;) {
            int code;
            if (!fetch(code) || code == endCode) break;
            if (first && code != clearCode) {
                first = false;
                oldCode = code;
                firstChar = uint8_t(code);
                putPixel(firstChar);
                continue;
            }
            first = false;
            if (code == clearCode) {
                init(minCodeSize);
                if (!fetch(code)) break;
                oldCode = code;
                firstChar = uint8_t(code);
                putPixel(firstChar);
                continue;
            }
            inCode = code;
            int sp = 0;
            if (code >= nextCode) {
                stack[sp++] = firstChar;
                code = oldCode;
            }
            bool overrun = false;
            if (code >= clearCode) {
                do {
                    if (sp == 4096) {
                        overrun = true;
                        break;
                    }
                    stack[sp++] = suffix[code];
                    code = prefix[code];
                } while (code > clearCode);
            }
            if (overrun || sp == 4096) {
                endOfData = -1;
                break;
            }
            firstChar = uint8_t(code);
            stack[sp++] = firstChar;
            while (sp > 0) putPixel(stack[--sp]);
            if (nextCode < 4096) {
                suffix[nextCode] = firstChar;
                prefix[nextCode] = uint16_t(oldCode);
                ++nextCode;
            }
            oldCode = inCode;
            if (nextCode >= codeLimit && codeSize < 12) {
                ++codeSize;
                codeLimit *= 2;
            }
        }
    }
};

void expectSameState(const Model& m, const MemoryImage& image) {
    EXPECT_EQ(State.BlockCount, m.blockCount);
    EXPECT_EQ(State.ReadPos, m.readPos);
    EXPECT_EQ(State.ReadLen, m.readLen);
    EXPECT_EQ(State.EndOfData, m.endOfData);
    EXPECT_EQ(State.BitBuffer, m.bitBuffer);
    EXPECT_EQ(State.BitCount, m.bitCount);
    EXPECT_EQ(State.SubBlockLeft, m.subBlockLeft);
    EXPECT_EQ(State.NextCode, m.nextCode);
    EXPECT_EQ(State.CodeSize, m.codeSize);
    EXPECT_EQ(State.CodeLimit, m.codeLimit);
    EXPECT_EQ(State.OldCode, m.oldCode);
    EXPECT_EQ(State.InCode, m.inCode);
    EXPECT_EQ(State.FirstChar, m.firstChar);
    EXPECT_EQ(State.LineX, m.lineX);
    EXPECT_EQ(State.LineRow, m.lineRow);
    EXPECT_EQ(State.PassIndex, m.passIndex);
    EXPECT_EQ(0, std::memcmp(State.LzwPrefix, m.prefix, sizeof m.prefix)) << "LzwPrefix";
    EXPECT_EQ(0, std::memcmp(State.LzwSuffix, m.suffix, sizeof m.suffix)) << "LzwSuffix";
    EXPECT_EQ(0, std::memcmp(State.PixelBuffer, m.pixelBuffer, sizeof m.pixelBuffer)) << "PixelBuffer";
    bool same = true;
    for (int r = 0; r < m.rows && same; ++r)
        same = std::memcmp(image.row(r), m.image.data() + size_t(r) * m.width, m.width) == 0;
    EXPECT_TRUE(same) << "memory image";
}

class DecoderReference : public ::testing::Test {
protected:
    void SetUp() override {
        resetLibrary();
        std::memset(State.LzwPrefix, 0, sizeof State.LzwPrefix);
        std::memset(State.LzwSuffix, 0, sizeof State.LzwSuffix);
        std::memset(State.PixelBuffer, 0, sizeof State.PixelBuffer);
        State.OldCode = State.InCode = State.FirstChar = 0;
    }
    // Decodes `file` with both, from the same starting state, twice in a
    // row (the second call continues in the same file).
    void compare(const std::vector<uint8_t>& file, int minCodeSize, int width, int height, bool interlaced) {
        model_.file = file;
        model_.filePos = 0;
        model_.blockCount = -1;
        model_.readPos = 0;
        model_.rows = height;
        model_.image.assign(size_t(width) * height, 0xEE);
        MemoryImage image(width, height, 0xEE);
        describeMemoryOutput(image, width);
        TempFile f(file);
        XDISKPARMS(f.handle(), 0);
        for (int call = 0; call < 2; ++call) {
            SCOPED_TRACE(call);
            model_.decode(minCodeSize, 0, width, height, interlaced);
            const int32_t result = decode(
                {.minCodeSize = minCodeSize, .lineWidth = width, .imageHeight = height, .interlaced = interlaced});
            EXPECT_EQ(result, m32(model_.blockCount) * 12288 + model_.readPos);
            expectSameState(model_, image);
            if (::testing::Test::HasFailure()) return;
        }
    }
    static int32_t m32(int v) { return int32_t(v); }
    Model model_;
};

TEST_F(DecoderReference, ValidImagesOfEveryKind) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        const int colours = 2 + int(rng() % 255);
        const int width = 1 + int(rng() % 700);
        const int height = 1 + int(rng() % 60);
        std::vector<uint8_t> px(size_t(width) * height);
        const bool runs = round % 2;
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = runs ? uint8_t((i / (1 + rng() % 3000)) % colours) : uint8_t(rng() % colours);
        EncodedImage enc = encodeWithGiflib(px, width, height, colours, round % 3 == 0);
        // Two images back to back: the second call decodes the second.
        std::vector<uint8_t> file = enc.data;
        file.insert(file.end(), enc.data.begin(), enc.data.end());
        SCOPED_TRACE(::testing::Message() << "round " << round);
        compare(file, enc.minCodeSize, width, height, round % 3 == 0);
        if (HasFailure()) return;
    }
}

TEST_F(DecoderReference, ImagesTurningFromShortStringsToLongAndBack) {
    // Bands of noise (strings of a pixel or two) between bands of runs of
    // 1 to 40 pixels (short and long strings mixed), on lines wide enough
    // for the decoder to change its way of making entries at each band,
    // through the code widths and a full table.
    std::mt19937 rng(17);
    for (int round = 0; round < 4; ++round) {
        const int width = 1500 + round * 700, height = 90;
        std::vector<uint8_t> px(size_t(width) * height);
        size_t i = 0;
        while (i < px.size()) {
            const bool noisy = (i / size_t(width) / 30) % 2 == size_t(round % 2);
            const size_t run = noisy ? 1 : 1 + rng() % 40;
            const uint8_t colour = uint8_t(noisy ? rng() % 256 : rng() % 4);
            for (size_t k = 0; k < run && i < px.size(); ++k) px[i++] = colour;
        }
        EncodedImage enc = encodeWithGiflib(px, width, height, 256, round == 3);
        SCOPED_TRACE(::testing::Message() << "round " << round);
        compare(enc.data, enc.minCodeSize, width, height, round == 3);
        if (HasFailure()) return;
    }
}

TEST_F(DecoderReference, DamagedStreams) {
    // Random codes, some valid images with flipped bits, truncations, and
    // streams without clear codes, at every code size and narrow lines.
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        const int minCodeSize = 2 + round % 7;
        const int width = 1 + int(rng() % 40);
        const int height = 1 + int(rng() % 30);
        std::vector<uint8_t> file;
        switch (round % 4) {
            case 0: {  // random bytes in sub-blocks
                std::vector<uint8_t> raw(size_t(rng() % 3000));
                for (auto& b : raw) b = uint8_t(rng());
                file = subBlocks(raw, 1 + rng() % 255);
                break;
            }
            case 1: {  // random codes, few clears, no end code
                std::vector<int> codes;
                if (rng() % 2) codes.push_back(1 << minCodeSize);
                for (int i = 0; i < 2000; ++i) codes.push_back(int(rng() % 4096) & ((1 << 12) - 1));
                std::vector<int> fitted;
                // Values are cut to the width they are read at.
                std::vector<uint8_t> raw = packCodes(codes, minCodeSize);
                file = subBlocks(raw);
                break;
            }
            case 2: {  // a valid image with bits flipped
                const int colours = 1 << minCodeSize;
                std::vector<uint8_t> px(size_t(width) * height);
                for (auto& v : px) v = uint8_t(rng() % colours);
                EncodedImage enc = encodeWithGiflib(px, width, height, colours, false);
                file = enc.data;
                for (int k = 0; k < 5 && file.size() > 2; ++k) {
                    size_t at = 1 + rng() % (file.size() - 2);
                    if (file[at - 1] != 0) file[at] ^= uint8_t(1u << (rng() % 8));
                }
                break;
            }
            case 3: {  // a valid image cut short
                const int colours = 1 << minCodeSize;
                std::vector<uint8_t> px(size_t(width) * height * 20);
                for (auto& v : px) v = uint8_t(rng() % colours);
                EncodedImage enc = encodeWithGiflib(px, width, height * 20, colours, true);
                file.assign(enc.data.begin(), enc.data.begin() + long(rng() % enc.data.size()));
                break;
            }
        }
        SCOPED_TRACE(::testing::Message() << "round " << round);
        compare(file, minCodeSize, width, height, round % 5 == 0);
        if (HasFailure()) return;
    }
}

TEST_F(DecoderReference, FullTableOverManyTimesTheDecodersHistory) {
    // A table of strings up to 3800 pixels long, then no clear code: codes
    // from all over the full table, far more output than the decoder keeps
    // of it, so that strings last seen long before must be found again.
    std::vector<int> codes{256, 0};
    for (int c = 258; c < 4096; ++c) codes.push_back(c);
    std::mt19937 rng(21);
    for (int i = 0; i < 600; ++i) {
        int c = int(rng() % 4096);
        if (c == 256 || c == 257) c = 300;
        codes.push_back(c);
    }
    codes.push_back(257);
    compare(subBlocks(packCodes(codes, 8)), 8, 997, 9000, false);
}

TEST_F(DecoderReference, LongChainsThroughAnEarlierTable) {
    // The first stream builds long strings; the second, at a smaller code
    // size and without clear codes, starts its own table, and its damaged
    // codes may still reach what is left of the first one's.
    std::vector<int> codes{256, 0};
    for (int c = 258; c < 4000; ++c) codes.push_back(c);
    std::vector<uint8_t> file = subBlocks(packCodes(codes, 8));
    std::vector<int> second;
    std::mt19937 rng(9);
    for (int i = 0; i < 500; ++i) second.push_back(int(rng() % 4096));
    std::vector<uint8_t> tail = subBlocks(packCodes(second, 3));
    model_.file = file;
    model_.filePos = 0;
    model_.blockCount = -1;
    model_.rows = 50;
    model_.image.assign(50 * 37, 0xEE);
    MemoryImage image(37, 50, 0xEE);
    describeMemoryOutput(image, 37);
    {
        TempFile f(file);
        XDISKPARMS(f.handle(), 0);
        model_.decode(8, 0, 37, 50, false);
        decode({.minCodeSize = 8, .lineWidth = 37, .imageHeight = 50});
        expectSameState(model_, image);
    }
    {
        model_.file = tail;
        model_.filePos = 0;
        model_.blockCount = -1;
        TempFile f(tail);
        XDISKPARMS(f.handle(), 0);
        model_.decode(3, 0, 37, 50, true);
        decode({.minCodeSize = 3, .lineWidth = 37, .imageHeight = 50, .interlaced = true});
        expectSameState(model_, image);
    }
}

}  // namespace
