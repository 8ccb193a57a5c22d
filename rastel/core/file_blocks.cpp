// Raw blocks between an open file and memory, the decoder's file position,
// and drive space: each a DOS call with the viewer's handles.
#include <rastel/rastel.h>
#include <win16/dos.h>

#include "rastel/engine_state.h"

namespace {

constexpr int16_t kDone = 999;

// Bytes per cluster times the chosen cluster count, -1 for no such drive.
int32_t driveBytes(uint16_t drive, bool total) {
    DosDiskFree answer{};
    DosGetDiskFree(static_cast<uint8_t>(drive), &answer);
    if (answer.sectorsPerCluster == 0xFFFF) return -1;
    uint32_t perCluster = uint32_t(answer.sectorsPerCluster) * answer.bytesPerSector;
    return static_cast<int32_t>(perCluster * (total ? answer.totalClusters : answer.freeClusters));
}

}  // namespace

extern "C" {

int16_t XREADFILE(uint16_t handle, uint16_t count, RastelFarPtr buffer) {
    (void)DosRead(handle, buffer, count);
    return kDone;
}

int16_t XWRITEFILE(uint16_t handle, uint16_t count, RastelFarPtr buffer) {
    (void)DosWrite(handle, buffer, count);
    return kDone;
}

int32_t GETFILELOC(void) {
    return int32_t(rastel::State.BlockCount) * 12288 + int32_t(rastel::State.ReadPos);
}

int32_t GETDISKFREE(uint16_t drive) { return driveBytes(drive, false); }

int32_t GETDISKSIZE(uint16_t drive) { return driveBytes(drive, true); }

}  // extern "C"
