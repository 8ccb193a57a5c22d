// The line converters on PixelBuffer, as the line output and the rectangle
// fill call them.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/line_converters.h"
#include "engine_state.h"

namespace {

using rastel::State;

std::vector<uint8_t> line(size_t n) { return std::vector<uint8_t>(State.PixelBuffer, State.PixelBuffer + n); }

void setLine(const std::vector<uint8_t>& px) { std::memcpy(State.PixelBuffer, px.data(), px.size()); }

TEST(LineConverters, PackLine4PutsEvenPixelsHighAndOddPixelsLow) {
    uint8_t table[256];
    for (int p = 0; p < 256; ++p) table[p] = uint8_t(p * 17);
    setLine({1, 2, 3, 4});
    rastel::packLine4(table, 4);
    EXPECT_EQ(line(2), (std::vector<uint8_t>{0x12, 0x34}));

    // Entries with two colours: the high nibble for the even pixel, the low
    // nibble for the odd one.
    table[7] = 0xAB;
    setLine({7, 7, 7, 7, 7});
    State.PixelBuffer[5] = 0x3C;  // the byte after an odd line
    rastel::packLine4(table, 5);
    EXPECT_EQ(line(3), (std::vector<uint8_t>{0xAB, 0xAB, 0xAC}));
}

TEST(LineConverters, PackLine4QuadTakesTheXHalfForColumnsTwoAndThree) {
    uint8_t table[512];
    for (int p = 0; p < 256; ++p) {
        table[p] = 0x11;
        table[256 + p] = 0x22;
    }
    table[9] = 0x9A;
    setLine({0, 0, 0, 0, 9, 9, 9, 9, 5, 5});
    rastel::packLine4Quad(table, 4);  // 8 pixels, 4 bytes
    EXPECT_EQ(line(4), (std::vector<uint8_t>{0x11, 0x22, 0x9A, 0x22}));
    EXPECT_EQ(State.PixelBuffer[8], 5);  // beyond 2h: untouched
}

TEST(LineConverters, PackersLeaveTheLineAsMappingAllThenPackingDoes) {
    // The plain two steps on a copy: every pixel of the line through its
    // table entry, then byte k from pixels 2k and 2k + 1; the byte after an
    // odd line gives the last low nibble unmapped.
    std::mt19937 random(4);
    uint8_t table[512];
    for (uint8_t& t : table) t = static_cast<uint8_t>(random());
    for (bool quad : {false, true})
        for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 31u, 64u, 65u, 1001u, 6147u, 6148u}) {
            if (quad && (n & 1)) continue;  // the quad packer takes pairs
            std::vector<uint8_t> before(rastel::kPixelBufferSize);
            for (uint8_t& p : before) p = static_cast<uint8_t>(random());
            std::vector<uint8_t> want = before;
            for (uint32_t i = 0; i < n; ++i) want[i] = table[(quad && (i & 2) ? 256 : 0) + want[i]];
            for (uint32_t k = 0; 2 * k < n; ++k)
                want[k] = static_cast<uint8_t>((want[2 * k] & 0xF0) | (want[2 * k + 1] & 0x0F));
            setLine(before);
            if (quad)
                rastel::packLine4Quad(table, n / 2);
            else
                rastel::packLine4(table, n);
            ASSERT_EQ(line(rastel::kPixelBufferSize), want) << (quad ? "quad " : "") << n << " pixels";
        }
}

TEST(LineConverters, RemapLineGoesThroughBothStages) {
    XINITSQRTBL();
    UPDATELUT(3, 40);
    UPDATEBMP(40, 77);
    setLine({3, 4, 3});
    rastel::remapLine(3);
    EXPECT_EQ(line(3), (std::vector<uint8_t>{77, 4, 77}));
    XINITSQRTBL();
}

TEST(LineConverters, ExpandLineBgr24LeavesPixelBufferAlone) {
    SAVEDACTBL24(200, 100, 50, 7);
    SAVEDACTBL24(10, 20, 30, 8);
    setLine({7, 8});
    rastel::expandLineBgr24(2);
    EXPECT_EQ(std::vector<uint8_t>(State.TgaBuffer, State.TgaBuffer + 6),
              (std::vector<uint8_t>{50, 100, 200, 30, 20, 10}));
    EXPECT_EQ(line(2), (std::vector<uint8_t>{7, 8}));
}

TEST(LineConverters, CountsAreCutToTheBuffers) {
    // PixelBuffer holds 6148 pixels: nothing past it is read as a pixel or
    // written as a packed byte, and the TGA buffer after 3 * 6148 stays.
    std::memset(State.PixelBuffer, 7, sizeof State.PixelBuffer);
    std::memset(State.TgaBuffer, 0xEE, sizeof State.TgaBuffer);
    SAVEDACTBL24(1, 2, 3, 7);
    rastel::expandLineBgr24(6401);
    EXPECT_EQ(State.TgaBuffer[3 * 6148 - 1], 1);
    EXPECT_EQ(State.TgaBuffer[3 * 6148], 0xEE);

    std::memset(State.TgaBuffer, 0xEE, sizeof State.TgaBuffer);
    uint8_t table[512] = {};
    rastel::packLine4(table, 65535);
    rastel::packLine4Quad(table, 65535);
    rastel::remapLine(65535);
    EXPECT_EQ(State.TgaBuffer[0], 0xEE);
    // No table: nothing changes.
    std::memset(State.PixelBuffer, 7, 4);
    rastel::packLine4(nullptr, 4);
    rastel::packLine4Quad(nullptr, 2);
    EXPECT_EQ(line(4), std::vector<uint8_t>(4, 7));
}

TEST(LineConverters, LookUpTablesAreReachedThroughLutPointers) {
    XINITSQRTBL();
    EXPECT_EQ(rastel::lookupTable(0, 512), State.Lut);
    EXPECT_EQ(rastel::lookupTable(1, 512), State.BmpLut);
    EXPECT_EQ(rastel::lookupTable(2, 512), State.Lut2);
    EXPECT_EQ(rastel::lookupTable(3, 512), State.BmpLut2);
    const rastel::SegOffPtr saved = State.LutPointers[2];
    State.LutPointers[2] = {0, 0};
    EXPECT_EQ(rastel::lookupTable(2, 512), nullptr);
    State.LutPointers[2] = saved;
}

}  // namespace
