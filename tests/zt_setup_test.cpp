// The setup helper answers as the image library does for the same drive.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/dos.h>
#include <zt_setup/zt_setup.h>

#include <cstdlib>

namespace {

class SetupDrives : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("WIN16_DRIVES");
        Win16ResetDrives();
        Win16MapDrive('F', "/tmp");
        // With one sector to the cluster the free space is 713 x 512 = 365056 bytes and the size
        // 2847 x 512 = 1457664. Neither fits in 16 bits, so a truncated result would show.
        DosDiskFree floppy{1, 713, 512, 2847};
        Win16SetDriveGeometry('F', &floppy);
    }
    void TearDown() override { Win16ResetDrives(); }
};

TEST_F(SetupDrives, SameAnswersAsTheImageLibrary) {
    // Drives count from A as 1, so 6 is the mapped F and 26 is Z, which must answer -1. 0 means
    // the current drive, expected here to be C, and 27 lies past Z.
    for (uint16_t drive : {0, 1, 3, 6, 26, 27}) {
        EXPECT_EQ(ZT_GETDISKFREE(drive), GETDISKFREE(drive)) << drive;
        EXPECT_EQ(ZT_GETDISKSIZE(drive), GETDISKSIZE(drive)) << drive;
        EXPECT_LE(ZT_GETDISKFREE(drive), ZT_GETDISKSIZE(drive)) << drive;
    }
    EXPECT_EQ(ZT_GETDISKFREE(6), 713 * 512);
    EXPECT_EQ(ZT_GETDISKSIZE(6), 2847 * 512);
    EXPECT_EQ(ZT_GETDISKFREE(0), ZT_GETDISKFREE(3));
    EXPECT_EQ(ZT_GETDISKFREE(26), -1);
    EXPECT_EQ(ZT_GETDISKSIZE(26), -1);
    EXPECT_EQ(WEP(0), 1);
}

}  // namespace
