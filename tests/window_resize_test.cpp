// XRESIZE: bands of destination rows drawn through the maps from a device
// context or a raw file of device rows, read back as device pixels.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/dos.h>
#include <win16/memory.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "gdi_world.h"
#include "engine_state.h"
#include "support/device_rows.h"
#include "support/temp_file.h"

namespace {

using namespace testsupport;
using gditest::MemoryBitmap;
using gditest::World;
using rastel::State;

int displayBitsOf(int depth) { return depth <= 5 ? 4 : depth; }
// Source row s that destination row r shows: RowMap[r] + 1 but at 16 bits.
int rowOffsetOf(int depth) { return depth == 16 ? 0 : 1; }

// A value for every source pixel, different for neighbours in both directions.
uint32_t sourceValue(int column, int row, int bpp) {
    uint32_t h = uint32_t(column) * 2654435761u ^ uint32_t(row) * 40503u;
    h ^= h >> 13;
    const uint32_t mask = bpp == 32 ? ~0u : (1u << bpp) - 1;
    return (h * 2246822519u >> 7) & mask;
}

// Device rows of the source, `rows` of `width` pixels, at `stride` bytes.
std::vector<uint8_t> sourceRows(int width, int rows, int bpp, uint32_t stride) {
    std::vector<uint8_t> bytes(size_t(stride) * rows, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c)
            setDevicePixel(bytes.data() + size_t(stride) * r, c, bpp, sourceValue(c, r, bpp));
    return bytes;
}

// A window for the destination, the image at its own size in a memory
// context (`LineDC`), and the one-row scratch bitmap.
struct Scene {
    int depth, bpp;
    World world;
    MemoryBitmap source;
    MemoryBitmap row;
    Scene(int depth, int windowWidth, int windowHeight, int sourceWidth, int sourceHeight)
        : depth(depth),
          bpp(displayBitsOf(depth)),
          world(displayBitsOf(depth), int16_t(windowWidth), int16_t(windowHeight)),
          source(world.dc, int16_t(sourceWidth), int16_t(sourceHeight)),
          row(world.dc, int16_t(std::max(windowWidth, sourceWidth)), 1) {
        const std::vector<uint8_t> bits = sourceRows(sourceWidth, sourceHeight, bpp, deviceRowBytes(sourceWidth, bpp));
        SetBitmapBits(source.bitmap, uint32_t(bits.size()), bits.data());
        XSETWINPARMS(1, source.bitmap, world.dc, source.dc, 0, 0, 0, 0, sourceWidth);
        GETCOLORDEPTH(int16_t(depth));
        SETMEMBUFF(0);
    }
    void resize(int16_t firstColumn, int16_t endColumn, int16_t firstRow, int16_t lastRow, int16_t x = 0, int16_t y = 0,
                int16_t file = 0) {
        XRESIZE(row.dc, row.bitmap, firstColumn, endColumn, firstRow, lastRow, x, y, file);
    }
    std::vector<std::vector<uint32_t>> pixels() const {
        return windowPixels(world.dc, bpp, 0, 0, world.width, world.height);
    }
};

// The raw file of device rows XRESIZE reads: row s at s times the stride.
uint32_t fileStride(int width, int bpp) { return bpp == 4 ? uint32_t(width + 1) / 2 : uint32_t(width) * (bpp / 8); }

class WindowResize : public ::testing::Test {
protected:
    void SetUp() override { Win16ResetFaults(); }
    void TearDown() override {
        EXPECT_EQ(Win16FaultCount(), 0u);
        GETCOLORDEPTH(8);
        SETMEMBUFF(0);
    }
};

struct Scale {
    int newWidth, oldWidth, newHeight, oldHeight;
};
const Scale kScales[] = {{17, 7, 12, 5}, {5, 13, 3, 8}, {8, 4, 6, 3}, {7000, 3000, 3, 2}, {1000, 8000, 2, 3}};
const int kDepths[] = {3, 4, 5, 8, 16, 24};

// Every destination pixel (i, r) shows source pixel (i * old / new, r * old /
// new + the row offset), whole rows at once, from either source; strips
// wider than the line buffers go in pieces.
TEST_F(WindowResize, AgreesWithNearestNeighbourFromBothSources) {
    for (int depth : kDepths) {
        for (const Scale& s : kScales) {
            for (bool fromFile : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "depth " << depth << ", " << s.oldWidth << "x" << s.oldHeight << " -> " << s.newWidth
                             << "x" << s.newHeight << (fromFile ? " from a file" : " from a device context"));
                const int off = rowOffsetOf(depth);
                Scene scene(depth, s.newWidth, s.newHeight, s.oldWidth, s.oldHeight + off);
                TempFile file(sourceRows(s.oldWidth, s.oldHeight + off, scene.bpp, fileStride(s.oldWidth, scene.bpp)));
                if (fromFile) SETMEMBUFF(-1);
                XRESIZEPARMS(int16_t(s.newWidth), int16_t(s.oldWidth));
                YRESIZEPARMS(int16_t(s.newHeight), int16_t(s.oldHeight));
                scene.resize(0, int16_t(s.newWidth), 0, int16_t(s.newHeight - 1), 0, 0, int16_t(file.handle()));
                const auto got = scene.pixels();
                int wrong = 0;
                for (int r = 0; r < s.newHeight; ++r)
                    for (int i = 0; i < s.newWidth; ++i) {
                        const uint32_t want = sourceValue(i * s.oldWidth / s.newWidth,
                                                          r * s.oldHeight / s.newHeight + off, scene.bpp);
                        if (got[r][i] != want && wrong++ < 3)
                            ADD_FAILURE() << "pixel " << i << ", " << r << ": " << got[r][i] << " instead of " << want;
                    }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

// The offsets stay those of the pixel size the map was made for: a map made
// at 8 bits still names the same columns at 24 and 16.
TEST_F(WindowResize, AMapMadeAtAnotherDepthNamesTheSameColumns) {
    for (int mapDepth : {8, 16, 24}) {
        for (int depth : {4, 8, 16, 24}) {
            SCOPED_TRACE(::testing::Message() << "map at " << mapDepth << ", drawn at " << depth);
            Scene scene(depth, 11, 1, 5, 2);
            GETCOLORDEPTH(int16_t(mapDepth));
            XRESIZEPARMS(11, 5);
            YRESIZEPARMS(1, 1);
            GETCOLORDEPTH(int16_t(depth));
            scene.resize(0, 11, 0, 0);
            const auto got = scene.pixels();
            for (int i = 0; i < 11; ++i)
                EXPECT_EQ(got[0][i], sourceValue(i * 5 / 11, rowOffsetOf(depth), scene.bpp)) << i;
        }
    }
}

// The strip is mapped from entry 0 relative to its first source column.
TEST_F(WindowResize, AStripFromColumnOneIsMappedFromEntryZero) {
    Scene scene(8, 4, 1, 2, 2);
    XRESIZEPARMS(4, 2);
    YRESIZEPARMS(1, 1);
    scene.resize(1, 4, 0, 0, 1, 0);
    const auto got = scene.pixels();
    EXPECT_EQ(got[0][1], sourceValue(0, 1, 8));
    EXPECT_EQ(got[0][2], sourceValue(0, 1, 8));
    EXPECT_EQ(got[0][3], sourceValue(1, 1, 8));
}

// Strips from any first column, odd and even source columns alike (at 4 bits
// the fetch starts on the byte that holds the first), at every depth and
// from both sources: pixel j of the strip shows source column s0 +
// ColumnMap[j] / k.
TEST_F(WindowResize, StripsFromEveryFirstColumn) {
    for (int depth : kDepths)
        for (bool fromFile : {false, true})
            for (int16_t firstColumn = 0; firstColumn < 6; ++firstColumn) {
                SCOPED_TRACE(::testing::Message() << "depth " << depth << ", from column " << firstColumn
                                                  << (fromFile ? " of a file" : " of a device context"));
                const int off = rowOffsetOf(depth);
                Scene scene(depth, 40, 1, 23, 1 + off);
                TempFile file(sourceRows(23, 1 + off, scene.bpp, fileStride(23, scene.bpp)));
                if (fromFile) SETMEMBUFF(-1);
                XRESIZEPARMS(40, 23);
                YRESIZEPARMS(1, 1);
                scene.resize(firstColumn, 40, 0, 0, firstColumn, 0, int16_t(file.handle()));
                const auto got = scene.pixels();
                const int s0 = firstColumn * 23 / 40;
                for (int j = 0; j < 40 - firstColumn; ++j)
                    ASSERT_EQ(got[0][firstColumn + j], sourceValue(s0 + j * 23 / 40, off, scene.bpp)) << "pixel " << j;
            }
}

// Row s of the file at s times the stride, the strip's first column after
// it: bytes 1010 (1 byte a pixel, stride 100, row 9 + 1, column 10), 1820
// (2 bytes, stride 200, row 9, column 10) and 505 (4 bits, stride 50, row
// 10, column 11 in the low nibble).
TEST_F(WindowResize, RawFileRowsAreReadFromTheirOffsets) {
    struct Case {
        int depth;
        int16_t firstColumn;
        uint32_t byteOffset;
    } cases[] = {{8, 10, 1010}, {16, 10, 1820}, {4, 11, 505}};
    std::vector<uint8_t> content(4096);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7 + i / 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Scene scene(c.depth, 100, 20, 100, 1);
        TempFile file(content);
        SETMEMBUFF(-1);
        XRESIZEPARMS(100, 100);
        YRESIZEPARMS(20, 20);
        scene.resize(c.firstColumn, int16_t(c.firstColumn + 4), 9, 9, 0, 0, int16_t(file.handle()));
        const auto got = scene.pixels();
        for (int i = 0; i < 4; ++i) {
            uint32_t want;
            if (c.depth == 16)
                want = content[c.byteOffset + 2 * i] | content[c.byteOffset + 2 * i + 1] << 8;
            else if (c.depth == 8)
                want = content[c.byteOffset + i];
            else
                want = devicePixel(content.data() + c.byteOffset, 1 + i, 4);
            EXPECT_EQ(got[0][i], want) << i;  // row 9 is drawn at yDest
        }
    }
}

// A repeated source row is fetched once: read from a file that never gives
// the same bytes twice, both destination rows still agree.
TEST_F(WindowResize, ADoubledHeightFetchesEachRowOnce) {
    const int fd = open("/dev/urandom", O_RDONLY);
    if (fd < 0) GTEST_SKIP() << "no /dev/urandom";
    Scene scene(16, 64, 2, 64, 1);
    SETMEMBUFF(-1);
    XRESIZEPARMS(64, 64);
    YRESIZEPARMS(2, 1);  // both rows show source row 0, at file offset 0
    const uint32_t draws = Win16DrawCount(scene.world.display);
    scene.resize(0, 64, 0, 1, 0, 0, int16_t(fd));
    close(fd);
    EXPECT_EQ(Win16DrawCount(scene.world.display), draws + 2);
    const auto got = scene.pixels();
    EXPECT_EQ(got[0], got[1]);
    EXPECT_NE(got[0], std::vector<uint32_t>(64, got[0][0]));
}

// With the row offset, the last destination row names the row past the
// image; nothing comes from outside it, and that row repeats the last one
// fetched rather than what the scratch bitmap held.
TEST_F(WindowResize, ARowPastTheSourceRepeatsTheLastFetched) {
    Scene scene(24, 6, 3, 6, 3);
    XRESIZEPARMS(6, 6);
    YRESIZEPARMS(3, 3);
    scene.resize(0, 6, 0, 2);
    const auto got = scene.pixels();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(got[1][i], sourceValue(i, 2, 24)) << i;
        EXPECT_EQ(got[2][i], sourceValue(i, 2, 24)) << i;
    }
}

// Arguments outside the maps, empty strips and broken sources: rows and
// columns outside are left out, nothing faults, and only the window's own
// rows change.
TEST_F(WindowResize, BadArgumentsAreHarmless) {
    struct Case {
        const char* what;
        int16_t firstColumn, endColumn, firstRow, lastRow;
        uint16_t mode;
        int16_t file;
        uint32_t draws;
    } cases[] = {
        {"end equals first", 3, 3, 0, 5, 0, 0, 0},
        {"end before first", 5, 2, 0, 5, 0, 0, 0},
        {"last row -1", 0, 10, 0, -1, 0, 0, 0},
        {"rows reversed", 0, 10, 5, 2, 0, 0, 0},
        {"first row -1", 0, 10, -1, 1, 0, 0, 2},
        {"rows past the map", 0, 10, 4, 32767, 0, 0, 3},
        {"rows far outside", 0, 10, -32768, -30000, 0, 0, 0},
        {"columns past the map", 0, 32767, 0, 0, 0, 0, 1},
        {"columns before the map", -32768, 4, 0, 0, 0, 0, 1},
        {"unknown source", 0, 10, 0, 1, 7, 0, 2},
        {"file not open", 0, 10, 0, 1, 0xFFFF, -1, 2},
        {"file handle far off", 0, 10, 0, 1, 0xFFFF, 32000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(24, 10, 6, 10, 7);
        XRESIZEPARMS(10, 10);
        YRESIZEPARMS(6, 6);
        SETMEMBUFF(int16_t(c.mode));
        const uint32_t draws = Win16DrawCount(scene.world.display);
        scene.resize(c.firstColumn, c.endColumn, c.firstRow, c.lastRow, 0, 0, c.file);
        EXPECT_EQ(Win16DrawCount(scene.world.display) - draws, c.draws);
    }
}

// A seek far past the file's end, or to an offset DOS cannot reach, reads
// nothing: PixelBuffer keeps its bytes.
TEST_F(WindowResize, RowsBeyondTheFileReadNothing) {
    Scene scene(24, 4, 1, 4, 1);
    TempFile file(std::vector<uint8_t>(64, 0x55));
    SETMEMBUFF(-1);
    XSETWINPARMS(1, 0, scene.world.dc, 0, 0, 0, 0, 0, 0x7FFFFFFF);  // a stride no seek reaches
    XRESIZEPARMS(4, 4);
    YRESIZEPARMS(1, 100);
    std::memset(State.PixelBuffer, 0xA7, 12);
    scene.resize(0, 4, 0, 0, 0, 0, int16_t(file.handle()));
    EXPECT_EQ(scene.pixels()[0], std::vector<uint32_t>(4, 0xA7A7A7));
}

// Without a source to fetch from, the strip is what PixelBuffer holds, to
// its last pixel: the byte kept free at its end is for 3-byte pixels only.
TEST_F(WindowResize, WithoutFetchingTheWholeOfPixelBufferIsDrawn) {
    struct Case {
        int depth, pixels;  // the pixels PixelBuffer holds at that depth
    };
    const Case cases[] = {{8, 6148}, {16, 3074}, {24, 2049}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Scene scene(c.depth, c.pixels, 1, c.pixels, 1);
        XSETWINPARMS(1, 0, scene.world.dc, 0, 1, 0, 0, 0, c.pixels);
        XRESIZEPARMS(int16_t(c.pixels), int16_t(c.pixels));
        YRESIZEPARMS(1, 1);
        SETMEMBUFF(2);
        for (std::size_t i = 0; i < sizeof State.PixelBuffer; ++i)
            State.PixelBuffer[i] = uint8_t(1 + i * 7 % 255);  // never 0, the window's own colour
        scene.resize(0, int16_t(c.pixels), 0, 0);
        const auto row = scene.pixels()[0];
        int wrong = 0, drawn = 0;
        for (int i = 0; i < c.pixels; ++i) {
            drawn += row[i] != 0;
            wrong += row[i] != devicePixel(State.PixelBuffer, i, c.depth);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(drawn, c.pixels);
        EXPECT_EQ(row[c.pixels - 1], devicePixel(State.PixelBuffer, c.pixels - 1, c.depth));
    }
}

// Source columns past the image cannot be blitted: they keep the strip
// fetched last, which before the first fetch is what PixelBuffer held and
// zeros after it; on every depth's way of drawing rows, for strips narrower
// and wider than PixelBuffer. PixelBuffer ends holding the start of the
// last strip.
TEST_F(WindowResize, ColumnsPastTheSourceKeepTheLastFetchedStrip) {
    struct Case {
        int depth, sourceWidth, mapWidth, newWidth;
    };
    const Case cases[] = {{8, 6, 9, 9},          {16, 6, 9, 9},          {24, 6, 9, 9},
                          {8, 6500, 6600, 3300}, {16, 3300, 3400, 1700}, {24, 2500, 2600, 1300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << c.depth << ", " << c.sourceWidth << " wide");
        const int off = rowOffsetOf(c.depth), rows = 3;
        Scene scene(c.depth, c.newWidth, rows, c.sourceWidth, rows + off);
        XRESIZEPARMS(int16_t(c.newWidth), int16_t(c.mapWidth));
        YRESIZEPARMS(int16_t(rows), int16_t(rows));
        for (std::size_t i = 0; i < sizeof State.PixelBuffer; ++i) State.PixelBuffer[i] = uint8_t(1 + i * 7 % 255);
        std::vector<uint8_t> before(State.PixelBuffer, State.PixelBuffer + sizeof State.PixelBuffer);
        before.resize(size_t(c.mapWidth) * 3 + 3, 0);
        scene.resize(0, int16_t(c.newWidth), 0, int16_t(rows - 1));
        const auto got = scene.pixels();
        int wrong = 0;
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < c.newWidth; ++i) {
                const int column = i * c.mapWidth / c.newWidth;
                const uint32_t want = column < c.sourceWidth ? sourceValue(column, r + off, scene.bpp)
                                                             : devicePixel(before.data(), column, scene.bpp);
                if (got[r][i] != want && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << i << ", " << r << ": " << got[r][i] << " instead of " << want;
            }
        EXPECT_EQ(wrong, 0);
        const int lastRow = (rows - 1) + off;
        EXPECT_EQ(devicePixel(State.PixelBuffer, 0, scene.bpp), sourceValue(0, lastRow, scene.bpp));
        EXPECT_EQ(devicePixel(State.PixelBuffer, 5, scene.bpp), sourceValue(5, lastRow, scene.bpp));
    }
}

TEST_F(WindowResize, WithoutAMapNothingIsDrawn) {
    Scene scene(8, 10, 4, 10, 5);
    XRESIZEPARMS(0, 10);
    YRESIZEPARMS(4, 4);
    const uint32_t draws = Win16DrawCount(scene.world.display);
    scene.resize(0, 10, 0, 3);
    EXPECT_EQ(Win16DrawCount(scene.world.display), draws);
}

}  // namespace
