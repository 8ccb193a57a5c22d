// The selector table: global memory, huge pointers, checked accesses.
#include <gtest/gtest.h>
#include <win16/memory.h>

#include <cstring>
#include <vector>

namespace {

// Exercises far-pointer memory: blocks from GlobalAlloc and host buffers passed to
// Win16RegisterSegment are reached through selectors, and reads, writes and copies are held to
// each selector's limit. A refused access changes nothing, a refused peek yields zero, and both
// raise a fault counter that the tests read between steps. The counter is shared, so the fixture
// resets it before each test. The selector table is shared too: tests give back what they allocate
// or register, and the test of the largest block needs the whole table free.
class FarMemory : public ::testing::Test {
protected:
    void SetUp() override { Win16ResetFaults(); }
};

TEST_F(FarMemory, GlobalBlockIsZeroedLockableAndSized) {
    HGLOBAL h = GlobalAlloc(GHND, 1000);
    ASSERT_NE(h, 0);
    EXPECT_EQ(GlobalSize(h), 1000u);
    FarPtr p = GlobalLock(h);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(FAR_OFFSET(p), 0);
    // A long at 996 covers bytes 996 to 999, the last four of the block, so this also shows that
    // the limit is not short of the size asked for.
    EXPECT_EQ(Win16PeekLong(Win16HugeAdd(p, 996)), 0u);
    Win16PokeWord(Win16HugeAdd(p, 10), 0xBEEF);
    // Words are stored low byte first: 0xBEEF at 10 puts 0xEF at 10 and 0xBE at 11.
    EXPECT_EQ(Win16PeekByte(Win16HugeAdd(p, 10)), 0xEF);
    EXPECT_EQ(Win16PeekByte(Win16HugeAdd(p, 11)), 0xBE);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(Win16FaultCount(), 0u);
    // The handle is stale now: every access is refused and counted.
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(Win16PeekByte(p), 0);
    // Only the peek counted. GlobalSize on the stale handle answers 0 without a fault.
    EXPECT_EQ(Win16FaultCount(), 1u);
    EXPECT_EQ(GlobalFree(h), h);
}

TEST_F(FarMemory, BlocksOver64KGetOneSelectorPerTileEightApart) {
    // 196708 bytes need four selectors: three full tiles of 64 KB and one of 100 bytes.
    HGLOBAL h = GlobalAlloc(GHND, 3 * 65536 + 100);
    FarPtr p = GlobalLock(h);
    ASSERT_NE(p, 0u);
    for (int tile = 0; tile < 4; ++tile) {
        FarPtr at = Win16HugeAdd(p, tile * 65536 + 7);
        EXPECT_EQ(FAR_SELECTOR(at), FAR_SELECTOR(p) + 8 * tile);
        EXPECT_EQ(FAR_OFFSET(at), 7);
        Win16PokeByte(at, static_cast<uint8_t>(tile + 1));
    }
    // The host memory behind the tiles is contiguous, so the byte poked through the third selector
    // is found at plain index 131079.
    uint8_t* host = Win16ResolveHuge(p, 3 * 65536 + 100);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host[2 * 65536 + 7], 3);
    // The last tile's limit is what is left of the block.
    EXPECT_EQ(Win16Covers(Win16HugeAdd(p, 3 * 65536 + 99), 1), 1);
    EXPECT_EQ(Win16Covers(Win16HugeAdd(p, 3 * 65536 + 100), 1), 0);
    EXPECT_EQ(Win16CoversHuge(p, 3 * 65536 + 100), 1);
    // Starting one byte in, the same length would end one byte past the block.
    EXPECT_EQ(Win16CoversHuge(Win16HugeAdd(p, 1), 3 * 65536 + 100), 0);
    EXPECT_EQ(Win16FaultCount(), 0u);  // asking is not an access
    // One access never runs from one tile into the next.
    EXPECT_EQ(Win16PeekWord(Win16HugeAdd(p, 65535)), 0);
    // The word at 65535 also needs byte 65536, which belongs to the next selector. It is refused
    // although the block holds both bytes.
    EXPECT_EQ(Win16FaultCount(), 1u);
    GlobalFree(h);
}

// The largest block is one that every selector of the table tiles: 8192
// tiles of 64 KB, its last byte at selector first + 8 x 8191, offset 0xFFFF.
TEST_F(FarMemory, LargestBlockTakesEverySelectorAndItsLastByteIsAddressable) {
    // 536870912 bytes. The last index, one less, still fits the int32_t offset that Win16HugeAdd
    // is given.
    constexpr uint32_t kLargest = 8192u * 65536u;
    EXPECT_EQ(GlobalAlloc(GHND, kLargest + 1), 0);
    const HGLOBAL h = GlobalAlloc(GHND, kLargest);
    ASSERT_NE(h, 0);
    EXPECT_EQ(GlobalSize(h), kLargest);
    const FarPtr p = GlobalLock(h);
    ASSERT_NE(p, 0u);
    const FarPtr last = Win16HugeAdd(p, static_cast<int32_t>(kLargest - 1));
    EXPECT_EQ(FAR_SELECTOR(last), FAR_SELECTOR(p) + 8 * 8191);
    EXPECT_EQ(FAR_OFFSET(last), 0xFFFF);
    EXPECT_EQ(Win16PeekByte(last), 0);
    Win16PokeByte(last, 0x5A);
    EXPECT_EQ(Win16PeekByte(last), 0x5A);
    EXPECT_EQ(Win16ResolveHuge(p, kLargest)[kLargest - 1], 0x5A);
    EXPECT_EQ(Win16CoversHuge(p, kLargest), 1);
    EXPECT_EQ(Win16CoversHuge(Win16HugeAdd(p, 1), kLargest), 0);
    EXPECT_EQ(Win16PeekWord(last), 0);  // one byte past the end
    EXPECT_EQ(Win16FaultCount(), 1u);
    // No selector is left for anything else until it is freed.
    EXPECT_EQ(GlobalAlloc(GHND, 1), 0);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), 0);
    // One byte is enough here, since even the smallest block needs a selector of its own.
    const HGLOBAL small = GlobalAlloc(GHND, 1);
    EXPECT_NE(small, 0);
    GlobalFree(small);
}

// Checks the arithmetic alone, on selectors that no block here backs. Each 64 KB carried out of
// the offset moves the selector by 8: 0x8000 + 0x18000 = 0x20000 is two carries and offset 0, so
// 0x100F becomes 0x101F. Borrows step down in the same way.
TEST_F(FarMemory, HugeAddCarriesBothWays) {
    struct Case {
        FarPtr from;
        int32_t delta;
        FarPtr expected;
    } cases[] = {
        {MAKE_FAR(0x100F, 0xFFFF), 1, MAKE_FAR(0x1017, 0)},
        {MAKE_FAR(0x100F, 0x0000), -1, MAKE_FAR(0x1007, 0xFFFF)},
        {MAKE_FAR(0x100F, 0x8000), 0x18000, MAKE_FAR(0x101F, 0x0000)},
        {MAKE_FAR(0x100F, 0x0010), -0x10010, MAKE_FAR(0x1007, 0x0000)},
        {MAKE_FAR(0x100F, 0x1234), 0, MAKE_FAR(0x100F, 0x1234)},
    };
    for (const Case& c : cases) EXPECT_EQ(Win16HugeAdd(c.from, c.delta), c.expected);
}

TEST_F(FarMemory, HmemcpyCrossesTilesAndRefusesRangesOutsideTheBlock) {
    HGLOBAL big = GlobalAlloc(GHND, 200000);
    HGLOBAL small = GlobalAlloc(GHND, 300);
    FarPtr dst = GlobalLock(big);
    FarPtr src = GlobalLock(small);
    for (int i = 0; i < 300; ++i) Win16PokeByte(Win16HugeAdd(src, i), static_cast<uint8_t>(i));
    // Starting 150 bytes before the tile boundary splits the copy evenly: source byte 149 lands at
    // 65535 and byte 150 at 65536, under the next selector.
    FarPtr across = Win16HugeAdd(dst, 65536 - 150);
    hmemcpy(across, src, 300);
    EXPECT_EQ(Win16PeekByte(Win16HugeAdd(dst, 65535)), 149);
    EXPECT_EQ(Win16PeekByte(Win16HugeAdd(dst, 65536)), 150);
    EXPECT_EQ(Win16PeekByte(Win16HugeAdd(dst, 65536 + 149)), 43);  // 299 & 0xFF
    EXPECT_EQ(Win16FaultCount(), 0u);

    // Past the end of either block: nothing moves.
    hmemcpy(Win16HugeAdd(dst, 200000 - 10), src, 11);
    EXPECT_EQ(Win16PeekByte(Win16HugeAdd(dst, 200000 - 10)), 0);
    hmemcpy(dst, Win16HugeAdd(src, 1), 300);
    EXPECT_EQ(Win16PeekByte(dst), 0);
    hmemcpy(MAKE_FAR(0, 0), src, 1);
    // One fault for each refused copy: past the target, past the source, and through the null
    // selector.
    EXPECT_EQ(Win16FaultCount(), 3u);
    hmemcpy(dst, src, 0);  // nothing to do is no fault
    hmemcpy(dst, src, -5);
    EXPECT_EQ(Win16FaultCount(), 3u);
    GlobalFree(big);
    GlobalFree(small);
}

TEST_F(FarMemory, HostBuffersBecomeSegments) {
    std::vector<uint8_t> buffer(100, 0);
    // The segment is the vector's own storage, not a copy, so the vector must not reallocate while
    // the selector is registered.
    uint16_t sel = Win16RegisterSegment(buffer.data(), 100);
    ASSERT_NE(sel, 0);
    FarPtr p = MAKE_FAR(sel, 0);
    Win16PokeLong(Win16HugeAdd(p, 96), 0x04030201);
    EXPECT_EQ(buffer[96], 1);
    EXPECT_EQ(buffer[99], 4);
    Win16PokeLong(Win16HugeAdd(p, 97), 0xFFFFFFFF);  // one byte over the limit
    // The refused poke would have covered bytes 97 to 100. It is dropped whole, so byte 97 keeps
    // the 2 of the earlier long.
    EXPECT_EQ(buffer[97], 2);
    EXPECT_EQ(Win16FaultCount(), 1u);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(Win16ReadFar(Win16HugeAdd(p, 98), out, 4), 0);
    EXPECT_EQ(out[0], 9);
    Win16UnregisterSegment(sel);
    EXPECT_EQ(Win16Resolve(p, 1), nullptr);
    // A registered buffer is not global memory: GlobalFree leaves it alone.
    uint16_t again = Win16RegisterSegment(buffer.data(), 100);
    EXPECT_EQ(GlobalFree(again), again);
    Win16UnregisterSegment(again);
}

TEST_F(FarMemory, SelectorsThatWereNeverHandedOutAreRefused) {
    for (FarPtr p : {MAKE_FAR(0, 0), MAKE_FAR(0x0008, 0), MAKE_FAR(0xFFFF, 0), MAKE_FAR(0x7FF0, 5)}) {
        EXPECT_EQ(Win16PeekLong(p), 0u);
        Win16PokeLong(p, 1);
    }
    // Four pointers, each read once and written once.
    EXPECT_EQ(Win16FaultCount(), 8u);
    EXPECT_EQ(GlobalLock(0x1234), 0u);
    EXPECT_EQ(GlobalAlloc(GHND, 0), 0);
    // Rounding this size up to whole tiles in 32 bits would wrap to a small number, so it shows
    // that no undersized block is handed out.
    EXPECT_EQ(GlobalAlloc(GHND, 0xFFFFFFFFu), 0);
}

TEST_F(FarMemory, LstrcpyCopiesWithinSegmentsOnly) {
    char from[8] = "OSTREL";
    char to[8] = {};
    char tooSmall[4] = {};
    char unterminated[3] = {'a', 'b', 'c'};
    uint16_t s1 = Win16RegisterSegment(from, sizeof from);
    uint16_t s2 = Win16RegisterSegment(to, sizeof to);
    uint16_t s3 = Win16RegisterSegment(tooSmall, sizeof tooSmall);
    uint16_t s4 = Win16RegisterSegment(unterminated, sizeof unterminated);
    EXPECT_EQ(lstrcpy(MAKE_FAR(s2, 0), MAKE_FAR(s1, 0)), MAKE_FAR(s2, 0));
    EXPECT_STREQ(to, "OSTREL");
    // The text needs seven bytes with its terminator and the target has four. The result is a null
    // far pointer and not even the first byte is written.
    EXPECT_EQ(lstrcpy(MAKE_FAR(s3, 0), MAKE_FAR(s1, 0)), 0u);
    EXPECT_EQ(tooSmall[0], 0);
    // The source has no terminator within its three-byte limit, so the copy is refused and the
    // target keeps its earlier text.
    EXPECT_EQ(lstrcpy(MAKE_FAR(s2, 0), MAKE_FAR(s4, 0)), 0u);
    EXPECT_STREQ(to, "OSTREL");
    EXPECT_EQ(Win16FaultCount(), 2u);
    for (uint16_t s : {s1, s2, s3, s4}) Win16UnregisterSegment(s);
}

}  // namespace
