// Drive free space and size through DOS function 36h.
#include <win16/dos.h>
#include <zt_setup/zt_setup.h>

namespace {

int32_t driveBytes(uint16_t drive, bool total) {
    DosDiskFree answer{};
    DosGetDiskFree(static_cast<uint8_t>(drive), &answer);
    if (answer.sectorsPerCluster == 0xFFFF) return -1;  // no such drive
    uint32_t perCluster = uint32_t(answer.sectorsPerCluster) * answer.bytesPerSector;
    return static_cast<int32_t>(perCluster * (total ? answer.totalClusters : answer.freeClusters));
}

}  // namespace

extern "C" {

int16_t WEP(int16_t) { return 1; }
int32_t ZT_GETDISKFREE(uint16_t drive) { return driveBytes(drive, false); }
int32_t ZT_GETDISKSIZE(uint16_t drive) { return driveBytes(drive, true); }

}  // extern "C"
