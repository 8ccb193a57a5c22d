// Raw file blocks and drive space through the library.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/dos.h>
#include <win16/memory.h>

#include <cstdlib>

#include "support/temp_file.h"

namespace {

using testsupport::TempFile;

// Runs the raw block calls against real temporary files and the drive-space calls against drives
// with a set geometry. The block tests share one global buffer, made afresh for each test and
// reached through far pointers. Since a block call answers 999 whether or not it moved data, the
// tests judge it by the file's position, the file's size and the bytes in the buffer.
class RawBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        // 70000 bytes is more than one 64 KB tile, so a test can place a buffer right up against
        // the end of the first tile.
        handle_ = GlobalAlloc(GHND, 70000);
        buf_ = GlobalLock(handle_);
    }
    void TearDown() override { GlobalFree(handle_); }
    HGLOBAL handle_ = 0;
    FarPtr buf_ = 0;
};

TEST_F(RawBlocks, ReadTakesWhatRemainsAndAlwaysAnswers999) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    TempFile file(data);
    EXPECT_EQ(XREADFILE(file.handle(), 600, buf_), 999);
    EXPECT_EQ(file.position(), 600);
    // Only 400 of the 60000 bytes asked for are left, so the position stops at 600 + 400 = 1000.
    EXPECT_EQ(XREADFILE(file.handle(), 60000, Win16HugeAdd(buf_, 600)), 999);
    EXPECT_EQ(file.position(), 1000);
    for (int i : {0, 599, 600, 999}) EXPECT_EQ(Win16PeekByte(Win16HugeAdd(buf_, i)), data[i]) << i;
    EXPECT_EQ(XREADFILE(file.handle(), 0, buf_), 999);
    EXPECT_EQ(XREADFILE(9999, 10, buf_), 999);
}

TEST_F(RawBlocks, ReadIntoAShortBufferTakesWhatItHasRoomFor) {
    // The buffer lies `room` bytes before the end of the block's first
    // 64 KB tile, so its segment has room for exactly that many.
    struct Case {
        uint16_t room, count;
        size_t left;  // bytes in the file
        long read;
    };
    const Case cases[] = {
        {10, 20, 100, 10},  {10, 20, 5, 5},   {10, 10, 100, 10}, {100, 20, 100, 20},
        {100, 200, 50, 50}, {1, 65535, 9, 1}, {10, 0, 100, 0},
    };
    // The expected read is the smallest of room, count and left: room 10, count 20 and 5 bytes
    // left give 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "room " << c.room << ", count " << c.count << ", left " << c.left);
        std::vector<uint8_t> data(c.left);
        // These values run from 1 to at most 100, so a byte that was read can't be mistaken for
        // the zeros put in the buffer beforehand.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
        TempFile file(data);
        // Room 10 gives offset 65526, whose last usable byte is 65535.
        const FarPtr buffer = Win16HugeAdd(buf_, 65536 - c.room);
        for (int i = 0; i < c.room; ++i) Win16PokeByte(Win16HugeAdd(buffer, i), 0);
        Win16ResetFaults();
        EXPECT_EQ(XREADFILE(file.handle(), c.count, buffer), 999);
        EXPECT_EQ(file.position(), c.read);
        for (int i = 0; i < c.room; ++i)
            EXPECT_EQ(Win16PeekByte(Win16HugeAdd(buffer, i)), i < c.read ? data[size_t(i)] : 0) << i;
        EXPECT_EQ(Win16FaultCount(), 0u);
    }
    // A buffer that no segment holds has room for nothing.
    TempFile file(std::vector<uint8_t>(100, 0xAB));
    EXPECT_EQ(XREADFILE(file.handle(), 20, MAKE_FAR(0x1230, 0)), 999);
    EXPECT_EQ(file.position(), 0);
}

TEST_F(RawBlocks, WriteAndZeroCountTruncation) {
    TempFile file(std::vector<uint8_t>(500, 1));
    for (int i = 0; i < 4; ++i) Win16PokeByte(Win16HugeAdd(buf_, i), static_cast<uint8_t>('w' + i));
    ::lseek(file.handle(), 100, SEEK_SET);
    EXPECT_EQ(XWRITEFILE(file.handle(), 4, buf_), 999);
    EXPECT_EQ(file.position(), 104);
    EXPECT_EQ(file.size(), 500);
    // A count of zero cuts the file at its current position, here 104, where the four-byte write
    // ended.
    EXPECT_EQ(XWRITEFILE(file.handle(), 0, buf_), 999);
    EXPECT_EQ(file.size(), 104);
    EXPECT_EQ(XWRITEFILE(9999, 4, buf_), 999);
}

class DriveSpace : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("WIN16_DRIVES");
        Win16ResetDrives();
    }
    void TearDown() override { Win16ResetDrives(); }
};

TEST_F(DriveSpace, BytesAreClusterTimesCount) {
    Win16MapDrive('F', "/tmp");
    DosDiskFree floppy{8, 1000, 512, 1440};
    Win16SetDriveGeometry('F', &floppy);
    // Drives count from 1 for A, so 6 is F: 8 sectors of 512 bytes times 1000 free clusters is
    // 4096000 bytes.
    EXPECT_EQ(GETDISKFREE(6), 8 * 512 * 1000);
    EXPECT_EQ(GETDISKSIZE(6), 8 * 512 * 1440);
    // Only the low byte of the drive counts.
    EXPECT_EQ(GETDISKFREE(0x0106), 8 * 512 * 1000);
}

TEST_F(DriveSpace, CurrentDriveAndMissingDrives) {
    // Drive 0 stands for the current drive, which is C (3) after the reset.
    EXPECT_EQ(GETDISKFREE(0), GETDISKFREE(3));
    EXPECT_EQ(GETDISKSIZE(0), GETDISKSIZE(3));
    EXPECT_GT(GETDISKSIZE(3), 0);
    EXPECT_LE(GETDISKFREE(3), GETDISKSIZE(3));
    EXPECT_EQ(GETDISKFREE(26), -1);
    EXPECT_EQ(GETDISKSIZE(26), -1);
    EXPECT_EQ(GETDISKSIZE(200), -1);
}

TEST_F(DriveSpace, LargeDrivesTopOutBelowTwoGigabytes) {
    Win16MapDrive('L', "/tmp");
    DosDiskFree largest{64, 65535, 512, 65535};
    Win16SetDriveGeometry('L', &largest);
    // The product is 2147450880, which is 32767 below the largest signed 32-bit value, so even the
    // largest geometry stays positive and can't be confused with the -1 of a missing drive.
    EXPECT_EQ(GETDISKSIZE(12), 64 * 512 * 65535);
    EXPECT_GT(GETDISKSIZE(12), 0);
}

}  // namespace
