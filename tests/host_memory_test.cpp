// Peek and poke, the bitmap pointers and the published line buffers.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/memory.h>

#include "engine_state.h"

namespace {

using rastel::State;

// Gives each test a new zero-filled block of two 64 KB tiles, addressed by byte offset through
// at(), with the fault counter at zero.
class PeekPoke : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = GlobalAlloc(GHND, 0x20000);
        base_ = GlobalLock(handle_);
        // The counter outlives a single test, so it is cleared for tests that compare it with an
        // exact number.
        Win16ResetFaults();
    }
    void TearDown() override { GlobalFree(handle_); }
    // Past 64 KB the selector has to change as well as the offset, which Win16HugeAdd takes care
    // of. Offset 0x10004 becomes offset 4 in the next tile.
    FarPtr at(int32_t offset) const { return Win16HugeAdd(base_, offset); }
    HGLOBAL handle_ = 0;
    FarPtr base_ = 0;
};

TEST_F(PeekPoke, WidthsAreLittleEndian) {
    POKEMEMLONG(at(100), 0x11223344);
    EXPECT_EQ(PEEKMEMLONG(at(100)), 0x11223344);
    EXPECT_EQ(static_cast<uint16_t>(PEEKMEMWORD(at(100))), 0x3344);
    EXPECT_EQ(static_cast<uint16_t>(PEEKMEMWORD(at(102))), 0x1122);
    EXPECT_EQ(PEEKMEMBYTE(at(100)), 0x44);
    POKEMEMWORD(at(200), static_cast<int16_t>(0xFEDC));
    EXPECT_EQ(PEEKMEMBYTE(at(200)), 0xDC);
    EXPECT_EQ(PEEKMEMBYTE(at(201)), 0xFE);
    // The upper half is zero because GHND clears the block and nothing has written to bytes 202
    // and 203.
    EXPECT_EQ(PEEKMEMLONG(at(200)), 0x0000FEDC);
}

TEST_F(PeekPoke, ByteStoresOnlyTheLowByte) {
    // The neighbour is set first so that a store wider than one byte would be seen to overwrite
    // it.
    POKEMEMBYTE(at(301), 0x77);
    // 511 is 0x1FF, of which 0xFF is stored.
    POKEMEMBYTE(at(300), 511);
    EXPECT_EQ(PEEKMEMBYTE(at(300)), 255);
    EXPECT_EQ(PEEKMEMBYTE(at(301)), 0x77);
    POKEMEMBYTE(at(300), -1);
    // Bytes are read back unsigned, so the stored -1 returns as 255.
    EXPECT_EQ(PEEKMEMBYTE(at(300)), 255);
}

TEST_F(PeekPoke, AddressesInTheSecondTile) {
    POKEMEMLONG(at(0x10004), -2);
    EXPECT_EQ(PEEKMEMLONG(at(0x10004)), -2);
    EXPECT_EQ(FAR_SELECTOR(at(0x10004)), FAR_SELECTOR(base_) + 8);
    EXPECT_EQ(Win16FaultCount(), 0u);
}

TEST_F(PeekPoke, AddressesOutsideAnySegmentAreRefusedAndCounted) {
    // The last address fails although both tiles belong to one block: an access has to fit into a
    // single segment.
    FarPtr bad[] = {0u, MAKE_FAR(0x2340, 0), at(0x1FFFF) /* word runs past the end */,
                    at(0xFFFE) /* long runs into the next tile */};
    POKEMEMWORD(bad[2], 0x5555);
    POKEMEMLONG(bad[3], 0x55555555);
    EXPECT_EQ(PEEKMEMBYTE(at(0x1FFFF)), 0);  // the in-range byte was not touched
    EXPECT_EQ(PEEKMEMBYTE(at(0xFFFE)), 0);
    EXPECT_EQ(PEEKMEMLONG(bad[0]), 0);
    EXPECT_EQ(PEEKMEMWORD(bad[1]), 0);
    EXPECT_EQ(PEEKMEMWORD(bad[2]), 0);
    EXPECT_EQ(PEEKMEMLONG(bad[3]), 0);
    POKEMEMBYTE(bad[0], 1);
    // Two wide stores, four reads and the byte store at null make seven. The two byte reads in
    // between are in range and do not count.
    EXPECT_EQ(Win16FaultCount(), 7u);
}

TEST(LineBuffers, PublishedAddressesReachTheLibrarysBuffers) {
    FarPtr pixels = GETMEMADDRSQZBUFF();
    FarPtr tga = GETMEMADDRTGABUFF();
    ASSERT_NE(pixels, 0u);
    ASSERT_NE(tga, 0u);
    // Index 6147 is the last byte of the buffer, so its whole length must be reachable.
    State.PixelBuffer[6147] = 0x5A;
    State.TgaBuffer[3 * 10] = 0xA5;
    EXPECT_EQ(PEEKMEMBYTE(Win16HugeAdd(pixels, 6147)), 0x5A);
    EXPECT_EQ(PEEKMEMBYTE(Win16HugeAdd(tga, 30)), 0xA5);
    // The other direction: a poke through the far address has to appear in the library's own
    // array.
    POKEMEMBYTE(Win16HugeAdd(pixels, 5), 9);
    EXPECT_EQ(State.PixelBuffer[5], 9);
    // Each buffer is a segment of its own size: one byte past is refused.
    EXPECT_EQ(Win16Covers(Win16HugeAdd(pixels, 6148), 1), 0);
    EXPECT_EQ(Win16Covers(Win16HugeAdd(tga, 19204), 1), 0);
    EXPECT_EQ(Win16Covers(tga, 19204), 1);
}

TEST(LineBuffers, PointerExportsStoreTheirValuesAsGiven) {
    PASSMEMDIBPTR(0x12345678);
    // The top bit is set here, so a signed field or comparison would show.
    PASSMEMCLPPTR(0x9ABCDEF0);
    // These addresses need not name real memory. The setters only record them and must not check
    // or follow them.
    SETMEMADDRSQZBUFF(0x00010002);
    SETMEMADDRTGABUFF(0xFFFFFFFF);
    EXPECT_EQ(State.DibPointer, 0x12345678u);
    EXPECT_EQ(State.ClpPointer, 0x9ABCDEF0u);
    EXPECT_EQ(State.SqzBufferAddress, 0x00010002u);
    EXPECT_EQ(State.TgaBufferAddress, 0xFFFFFFFFu);
}

}  // namespace
