// ZTXRESIZE: rows of packed bitmaps in global memory, reached by the
// huge-pointer rule, resampled through the column map.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/memory.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine_state.h"

namespace {

using rastel::State;

struct Layout {
    uint32_t head, bytes;
    uint32_t stride(uint32_t width) const { return bytes == 1 ? width : (width * bytes + 3) & ~3u; }
};
Layout layoutOf(int depth) { return depth <= 8 ? Layout{1064, 1} : Layout{40, 3}; }

// A block of global memory; the bitmap starts `offset` bytes into it.
class GlobalBitmap {
public:
    GlobalBitmap(uint32_t bytes, uint8_t fill, uint32_t offset = 0) : size_(bytes) {
        handle_ = GlobalAlloc(GHND, bytes + offset);
        far_ = Win16HugeAdd(GlobalLock(handle_), int32_t(offset));
        host_ = Win16ResolveHuge(far_, bytes);
        if (host_) std::memset(host_, fill, bytes);
    }
    ~GlobalBitmap() { GlobalFree(handle_); }
    GlobalBitmap(const GlobalBitmap&) = delete;
    GlobalBitmap& operator=(const GlobalBitmap&) = delete;
    FarPtr far() const { return far_; }
    uint8_t* host() const { return host_; }
    uint32_t size() const { return size_; }

private:
    uint32_t size_;
    HGLOBAL handle_ = 0;
    FarPtr far_ = 0;
    uint8_t* host_ = nullptr;
};

uint8_t patternByte(uint32_t offset) { return uint8_t(offset * 7 + offset / 251); }

void fillPattern(const GlobalBitmap& b) {
    for (uint32_t i = 0; i < b.size(); ++i) b.host()[i] = patternByte(i);
}

void describe(const GlobalBitmap& source, const GlobalBitmap& dest) {
    PASSMEMDIBPTR(source.far());
    PASSMEMCLPPTR(dest.far());
    SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
}

class BitmapResize : public ::testing::Test {
protected:
    void SetUp() override { Win16ResetFaults(); }
    void TearDown() override {
        EXPECT_EQ(Win16FaultCount(), 0u);
        GETCOLORDEPTH(8);
    }
};

// Rows start at head + row x stride: the true-colour stride rounded up to 4
// bytes, the palette stride the width itself. The destination row gets the
// nearest-neighbour pixels and zero padding, and no byte outside it changes.
TEST_F(BitmapResize, RowsAreFoundByHeadAndStride) {
    struct Case {
        int depth;
        int16_t oldWidth, newWidth, oldRow, newRow;
        uint32_t sourceOffset, destOffset, destStride;
    } cases[] = {
        {24, 5, 10, 2, 1, 72, 72, 32},               // strides 16 and 32
        {8, 5, 5, 2, 0, 1074, 1064, 5},              // head 1064, stride 5: not rounded
        {8, 5, 13, 0, 3, 1064, 1064 + 39, 13},       // row 3 at 3 x 13
        {24, 640, 640, 40, 40, 76840, 76840, 1920},  // selector + 8, offset 11304
        {24, 640, 640, 34, 34, 65320, 65320, 1920},  // across the first 64 KB boundary
        {16, 7, 3, 1, 2, 64, 40 + 24, 12},           // above 8 bits: the 24-bit layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << c.depth << ", " << c.oldWidth << " -> " << c.newWidth);
        const Layout layout = layoutOf(c.depth);
        GlobalBitmap source(layout.head + layout.stride(c.oldWidth) * 50, 0);
        GlobalBitmap dest(layout.head + layout.stride(c.newWidth) * 50, 0xEE);
        fillPattern(source);
        describe(source, dest);
        GETCOLORDEPTH(int16_t(c.depth));
        XRESIZEPARMS(c.newWidth, c.oldWidth);
        ZTXRESIZE(c.newWidth, c.newRow, c.oldWidth, c.oldRow);
        EXPECT_EQ(State.BltWidth, c.newWidth);
        for (uint32_t i = 0; i < dest.size(); ++i) {
            uint8_t want = 0xEE;
            if (i >= c.destOffset && i < c.destOffset + c.destStride) {
                const uint32_t at = i - c.destOffset, pixel = at / layout.bytes;
                want = pixel < uint32_t(c.newWidth)
                           ? patternByte(c.sourceOffset + pixel * c.oldWidth / c.newWidth * layout.bytes +
                                         at % layout.bytes)
                           : 0;
            }
            ASSERT_EQ(dest.host()[i], want) << "byte " << i;
        }
    }
    EXPECT_EQ(Win16HugeAdd(MAKE_FAR(0x100, 0), 76840), MAKE_FAR(0x108, 11304));
}

TEST_F(BitmapResize, TwoPixelsBecomeFourAtTwentyFourBits) {
    GlobalBitmap source(40 + 8, 0), dest(40 + 12, 0xEE);
    const uint8_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    std::memcpy(source.host() + 40, a, 3);
    std::memcpy(source.host() + 43, b, 3);
    describe(source, dest);
    GETCOLORDEPTH(24);
    XRESIZEPARMS(4, 2);
    ZTXRESIZE(4, 0, 2, 0);
    const std::vector<uint8_t> want = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6};
    EXPECT_EQ(std::vector<uint8_t>(dest.host() + 40, dest.host() + 52), want);
}

// Whole images, rows chosen through the row map; rows wider than the line
// buffers are resampled in pieces.
TEST_F(BitmapResize, WholeImagesAgreeWithNearestNeighbour) {
    struct Case {
        int depth, mapDepth;
        int16_t oldWidth, newWidth, oldHeight, newHeight;
    } cases[] = {
        {24, 24, 4000, 6000, 6, 9}, {24, 24, 4000, 2000, 4, 2}, {8, 8, 8000, 8320, 2, 3}, {8, 8, 7001, 3001, 3, 3},
        {24, 16, 9, 23, 4, 7},      {24, 8, 3000, 7000, 2, 2},  {8, 24, 33, 7, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << c.depth << " (map at " << c.mapDepth << "), " << c.oldWidth
                                          << "x" << c.oldHeight << " -> " << c.newWidth << "x" << c.newHeight);
        const Layout layout = layoutOf(c.depth);
        const uint32_t s = layout.stride(c.oldWidth), d = layout.stride(c.newWidth);
        GlobalBitmap source(layout.head + s * c.oldHeight, 0);
        GlobalBitmap dest(layout.head + d * c.newHeight, 0xEE);
        fillPattern(source);
        describe(source, dest);
        GETCOLORDEPTH(int16_t(c.mapDepth));
        XRESIZEPARMS(c.newWidth, c.oldWidth);
        YRESIZEPARMS(c.newHeight, c.oldHeight);
        GETCOLORDEPTH(int16_t(c.depth));
        for (int16_t r = 0; r < c.newHeight; ++r) ZTXRESIZE(c.newWidth, r, c.oldWidth, int16_t(READYPT(r)));
        int wrong = 0;
        for (int r = 0; r < c.newHeight; ++r)
            for (uint32_t at = 0; at < d; ++at) {
                const uint32_t pixel = at / layout.bytes;
                const uint8_t want = pixel < uint32_t(c.newWidth)
                                         ? patternByte(layout.head + (r * c.oldHeight / c.newHeight) * s +
                                                       pixel * c.oldWidth / c.newWidth * layout.bytes +
                                                       at % layout.bytes)
                                         : 0;
                if (dest.host()[layout.head + r * d + at] != want && wrong++ < 3)
                    ADD_FAILURE() << "row " << r << " byte " << at;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Nothing outside the destination row is written and nothing outside the
// source row read, whatever the arguments; calls that cannot be carried out
// change nothing.
TEST_F(BitmapResize, BadArgumentsAreHarmless) {
    struct Case {
        const char* what;
        int16_t mapNew, mapOld;  // the map made
        int16_t newWidth, newRow, oldWidth, oldRow;
        bool writes;
        int16_t served;  // destination pixels with a source pixel
    } cases[] = {
        {"no new width", 8, 8, 0, 0, 8, 0, false, 0},
        {"negative new width", 8, 8, -8, 0, 8, 0, false, 0},
        {"no old width", 8, 8, 8, 0, 0, 0, false, 0},
        {"negative old width", 8, 8, 8, 0, -3, 0, false, 0},
        {"source row -1", 8, 8, 8, 0, 8, -1, false, 0},
        {"source row past the bitmap", 8, 8, 8, 0, 8, 4, false, 0},
        {"source row far past", 8, 8, 8, 0, 8, 32767, false, 0},
        {"destination row -1", 8, 8, 8, -1, 8, 0, false, 0},
        {"destination row past the bitmap", 8, 8, 8, 4, 8, 0, false, 0},
        {"source rows wider than the bitmap", 8, 8, 8, 0, 32767, 0, false, 0},
        {"wider than the map", 4, 8, 8, 1, 8, 1, true, 5},
        {"map made for a wider source", 8, 16, 8, 2, 8, 2, true, 4},
        {"destination wider than its bitmap", 8, 8, 200, 0, 8, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GETCOLORDEPTH(24);
        const uint32_t stride = 24;  // 8 pixels, 4 rows
        GlobalBitmap source(40 + stride * 4, 0), dest(40 + stride * 4, 0xEE);
        fillPattern(source);
        describe(source, dest);
        XRESIZEPARMS(c.mapNew, c.mapOld);
        State.BltWidth = 1234;
        ZTXRESIZE(c.newWidth, c.newRow, c.oldWidth, c.oldRow);
        EXPECT_EQ(State.BltWidth, c.writes ? c.newWidth : 1234);
        for (uint32_t i = 0; i < dest.size(); ++i) {
            uint8_t want = 0xEE;
            if (c.writes && i >= 40 + stride * c.newRow && i < 40 + stride * (c.newRow + 1)) {
                const uint32_t at = i - 40 - stride * c.newRow, pixel = at / 3;
                // The closing entry repeats the last.
                const uint32_t mapped = std::min<uint32_t>(pixel, c.mapNew - 1) * c.mapOld / c.mapNew;
                want = pixel < uint32_t(c.served) ? patternByte(40 + stride * c.oldRow + mapped * 3 + at % 3) : 0;
            }
            ASSERT_EQ(dest.host()[i], want) << "byte " << i;
        }
    }
}

// Bitmaps that do not start at offset 0 are still addressed by whole 64 KB
// steps; buffer addresses that were never set leave the row unread.
TEST_F(BitmapResize, PointersWithAnOffsetAndMissingBuffers) {
    GETCOLORDEPTH(24);
    const uint32_t stride = 1920;
    GlobalBitmap source(40 + stride * 40, 0, 40000), dest(40 + stride * 40, 0xEE, 30000);
    fillPattern(source);
    describe(source, dest);
    XRESIZEPARMS(640, 640);
    ZTXRESIZE(640, 35, 640, 36);  // both rows cross a 64 KB boundary of their block
    EXPECT_EQ(0, std::memcmp(dest.host() + 40 + stride * 35, source.host() + 40 + stride * 36, stride));

    // A bitmap pointer at a one-tile buffer: rows past its end would reach
    // the next selector, another segment; they are refused.
    const std::vector<uint8_t> tga(State.TgaBuffer, State.TgaBuffer + sizeof State.TgaBuffer);
    const std::vector<uint8_t> read(State.ReadBuffer, State.ReadBuffer + sizeof State.ReadBuffer);
    PASSMEMCLPPTR(GETMEMADDRSQZBUFF());
    ZTXRESIZE(70, 1023, 5, 0);
    PASSMEMCLPPTR(GETMEMADDRTGABUFF());
    ZTXRESIZE(70, 1023, 5, 0);
    EXPECT_EQ(std::vector<uint8_t>(State.TgaBuffer, State.TgaBuffer + sizeof State.TgaBuffer), tga);
    EXPECT_EQ(std::vector<uint8_t>(State.ReadBuffer, State.ReadBuffer + sizeof State.ReadBuffer), read);
    EXPECT_EQ(State.BltWidth, 640);
    PASSMEMCLPPTR(dest.far());

    SETMEMADDRSQZBUFF(0);
    SETMEMADDRTGABUFF(0);
    std::memset(dest.host(), 0xEE, dest.size());
    ZTXRESIZE(640, 1, 640, 1);
    for (uint32_t i = 0; i < dest.size(); ++i) ASSERT_EQ(dest.host()[i], 0xEE) << i;
}

// One bitmap for both, the row resized onto itself: nothing overlaps in a
// copy; a reduction in place still gives the nearest-neighbour row.
TEST_F(BitmapResize, ARowResizedOntoItself) {
    GETCOLORDEPTH(24);
    for (int16_t width : {1500, 4500}) {
        const uint32_t stride = 9000, rowStride = (3u * width + 3) & ~3u;
        GlobalBitmap both(40 + std::max(stride, rowStride) * 2, 0);
        fillPattern(both);
        const std::vector<uint8_t> before(both.host(), both.host() + both.size());
        describe(both, both);
        XRESIZEPARMS(width, 3000);
        ZTXRESIZE(width, 0, 3000, 0);
        if (width > 3000) continue;  // enlarged in place: only harmless
        for (uint32_t at = 0; at < 3u * width; ++at)
            ASSERT_EQ(both.host()[40 + at], before[40 + at / 3 * 3000 / width * 3 + at % 3]) << at;
    }
}

}  // namespace
