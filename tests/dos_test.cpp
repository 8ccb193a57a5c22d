// DOS file handles and drives of the stand-in.
#include <gtest/gtest.h>
#include <win16/dos.h>
#include <win16/memory.h>

#include <sys/statvfs.h>

#include <cstdlib>

#include "support/temp_file.h"

namespace {

using testsupport::TempFile;

// Owns a global block for the length of a test; p is valid only while the object lives. GHND
// zeroes the block, which the test of refused reads relies on. handle is declared before p because
// the lock needs it initialised first.
struct FarBuffer {
    HGLOBAL handle;
    FarPtr p;
    explicit FarBuffer(uint32_t size) : handle(GlobalAlloc(GHND, size)), p(GlobalLock(handle)) {}
    ~FarBuffer() { GlobalFree(handle); }
};

TEST(DosFiles, ReadWriteSeekMoveThroughTheFile) {
    TempFile file({'a', 'b', 'c', 'd', 'e', 'f'});
    FarBuffer buf(16);
    EXPECT_EQ(DosRead(file.handle(), buf.p, 4), 4);
    // The long is read low byte first, so 'a' (0x61) ends up lowest.
    EXPECT_EQ(Win16PeekLong(buf.p), 0x64636261u);
    // The two bytes land at the start of the buffer, which now holds "efcd"; the write below takes
    // its "ef" from there.
    EXPECT_EQ(DosRead(file.handle(), buf.p, 16), 2);  // what remains
    EXPECT_EQ(DosRead(file.handle(), buf.p, 16), 0);
    EXPECT_EQ(DosSeek(file.handle(), 1, 0), 1);
    EXPECT_EQ(DosWrite(file.handle(), buf.p, 2), 2);  // "ef" over "bc"
    // Origin 2 counts from the end: 6 - 1 = 5. The overwrite has left the length at 6 and the file
    // as "aefdef".
    EXPECT_EQ(DosSeek(file.handle(), -1, 2), 5);
    EXPECT_EQ(_llseek(static_cast<HFILE>(file.handle()), 0, 0), 0);
    EXPECT_EQ(_lread(static_cast<HFILE>(file.handle()), buf.p, 6), 6);
    EXPECT_EQ(Win16PeekByte(Win16HugeAdd(buf.p, 1)), 'e');
    EXPECT_EQ(Win16PeekByte(Win16HugeAdd(buf.p, 2)), 'f');
}

TEST(DosFiles, ZeroByteWriteSetsLengthToPosition) {
    TempFile file(std::vector<uint8_t>(100, 7));
    FarBuffer buf(4);
    DosSeek(file.handle(), 40, 0);
    // In DOS a write of no bytes cuts or extends the file at the current position, here from 100
    // bytes to 40.
    EXPECT_EQ(DosWrite(file.handle(), buf.p, 0), 0);
    EXPECT_EQ(file.size(), 40);
    EXPECT_EQ(file.position(), 40);
}

TEST(DosFiles, BadHandlesAndBuffersFailWithoutTouchingMemory) {
    TempFile file(std::vector<uint8_t>(100, 7));
    FarBuffer buf(10);
    // Clears the count so that the check below sees only this test's faults.
    Win16ResetFaults();
    // The file has 100 bytes to give, so the refusal comes from the buffer's 10. A partial read
    // would have moved the position and put a 7 in the first byte.
    EXPECT_EQ(DosRead(file.handle(), buf.p, 11), -1);  // buffer too small: refused whole
    EXPECT_EQ(file.position(), 0);
    EXPECT_EQ(Win16PeekByte(buf.p), 0);
    EXPECT_EQ(DosWrite(file.handle(), MAKE_FAR(0, 0), 5), -1);
    // One fault for the read past the block and one for the null pointer, at the least.
    EXPECT_GE(Win16FaultCount(), 2u);
    EXPECT_EQ(DosRead(9999, buf.p, 4), -1);
    EXPECT_EQ(DosSeek(9999, 0, 0), -1);
    EXPECT_EQ(DosSeek(file.handle(), 0, 7), -1);
    EXPECT_EQ(_lread(9999, buf.p, 4), 0xFFFF);
}

class Drives : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable goes first, because the reset reads it to build the drive map.
        unsetenv("WIN16_DRIVES");
        Win16ResetDrives();
    }
    void TearDown() override { Win16ResetDrives(); }
};

TEST_F(Drives, DriveZeroIsTheCurrentDriveAndUnmappedLettersDoNotExist) {
    // Drives are numbered from 1 for A, so 3 is C, 26 is Z and 27 lies past the alphabet. A drive
    // that does not exist is told by 0xFFFF in sectorsPerCluster.
    DosDiskFree c{}, zero{}, z{}, beyond{};
    DosGetDiskFree(3, &c);
    DosGetDiskFree(0, &zero);
    DosGetDiskFree(26, &z);
    DosGetDiskFree(27, &beyond);
    EXPECT_NE(c.sectorsPerCluster, 0xFFFF);
    EXPECT_EQ(zero.sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(zero.totalClusters, c.totalClusters);
    EXPECT_EQ(z.sectorsPerCluster, 0xFFFF);
    EXPECT_EQ(beyond.sectorsPerCluster, 0xFFFF);
    EXPECT_EQ(Win16CurrentDrive(), 3);
    EXPECT_EQ(Win16SetCurrentDrive(4), 0);  // D: is not mapped
}

TEST_F(Drives, GeometryIsWhatDosWouldReport) {
    DosDiskFree c{};
    DosGetDiskFree(3, &c);
    EXPECT_EQ(c.bytesPerSector, 512);
    EXPECT_GE(c.sectorsPerCluster, 1);
    EXPECT_LE(c.sectorsPerCluster, 64);
    EXPECT_EQ(c.sectorsPerCluster & (c.sectorsPerCluster - 1), 0);  // a power of two
    EXPECT_LE(c.freeClusters, c.totalClusters);
    struct statvfs fs {};
    ASSERT_EQ(statvfs("/", &fs), 0);
    uint64_t real = uint64_t(fs.f_blocks) * fs.f_frsize;
    uint64_t reported = uint64_t(c.sectorsPerCluster) * 512 * c.totalClusters;
    EXPECT_LE(reported, real);
    // 64 sectors of 512 bytes times 65535 clusters, just under 2 GiB, is the most these fields can
    // report. On a larger disk only the upper bound above can hold.
    if (real < 64ull * 512 * 65535) {
        EXPECT_GT(reported * 2, real);  // not far below
    }
}

TEST_F(Drives, HostAndEnvironmentMapLetters) {
    // A malformed item is refused in one line; the others are taken.
    setenv("WIN16_DRIVES", "D=/tmp;e=/;Q;;\x1B[2J", 1);
    // Capture has to begin before the reset, which is where the refusals are printed. The
    // lower-case e is accepted, the empty item between the two semicolons passes silently, and the
    // escape byte is printed as text.
    testing::internal::CaptureStderr();
    Win16ResetDrives();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "win16: WIN16_DRIVES item \"Q\" is refused: it takes LETTER=FOLDER, items apart by ';' "
              "(D=/mnt/data;E=/media/cd)\n"
              "win16: WIN16_DRIVES item \"\\x1B[2J\" is refused: it takes LETTER=FOLDER, items apart by ';' "
              "(D=/mnt/data;E=/media/cd)\n");
    DosDiskFree d{}, e{}, q{};
    DosGetDiskFree(4, &d);
    DosGetDiskFree(5, &e);
    DosGetDiskFree(17, &q);
    EXPECT_NE(d.sectorsPerCluster, 0xFFFF);
    EXPECT_NE(e.sectorsPerCluster, 0xFFFF);
    EXPECT_EQ(q.sectorsPerCluster, 0xFFFF);
    EXPECT_EQ(Win16SetCurrentDrive(4), 1);
    DosDiskFree zero{};
    DosGetDiskFree(0, &zero);
    // Drive 0 follows the change of current drive to D.
    EXPECT_EQ(zero.totalClusters, d.totalClusters);

    EXPECT_EQ(Win16MapDrive('G', "/tmp"), 1);
    // In field order: 8 sectors per cluster, 1000 free clusters, 512 bytes per sector, 2000
    // clusters in all. Set figures replace those of the real disk, so the checks hold on any
    // machine.
    DosDiskFree fixed{8, 1000, 512, 2000};
    EXPECT_EQ(Win16SetDriveGeometry('G', &fixed), 1);
    DosDiskFree g{};
    DosGetDiskFree(7, &g);
    EXPECT_EQ(g.freeClusters, 1000);
    EXPECT_EQ(g.totalClusters, 2000);
    // A null folder removes the mapping, and the set geometry no longer shows.
    Win16MapDrive('G', nullptr);
    DosGetDiskFree(7, &g);
    EXPECT_EQ(g.sectorsPerCluster, 0xFFFF);
    EXPECT_EQ(Win16MapDrive('1', "/tmp"), 0);
    // Whatever this call returns, a letter mapped to a missing folder must report as no drive.
    Win16MapDrive('H', "/no/such/folder");
    DosDiskFree h{};
    DosGetDiskFree(8, &h);
    EXPECT_EQ(h.sectorsPerCluster, 0xFFFF);
}

}  // namespace
