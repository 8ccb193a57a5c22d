// Raw blocks between an open file and memory, the decoder's file position,
// and drive space: each a DOS call with the viewer's handles.
#include <rastel/rastel.h>
#include <win16/dos.h>
#include <win16/memory.h>

#include "engine_state.h"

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

// How many of count bytes from buffer on lie inside its segment.
uint16_t coveredBytes(FarPtr buffer, uint16_t count) {
    if (Win16Covers(buffer, count)) return count;
    uint32_t covered = 0, refused = count;
    while (refused - covered > 1) {
        const uint32_t mid = (covered + refused) / 2;
        if (Win16Covers(buffer, mid))
            covered = mid;
        else
            refused = mid;
    }
    return static_cast<uint16_t>(covered);
}

}  // namespace

extern "C" {

int16_t XREADFILE(uint16_t handle, uint16_t count, RastelFarPtr buffer) {
    // DOS stores only the bytes it reads: a buffer shorter than the count
    // takes what it has room for, and the file moves on by as much.
    const uint16_t room = coveredBytes(buffer, count);
    if (room != 0) (void)DosRead(handle, buffer, room);
    return kDone;
}

int16_t XWRITEFILE(uint16_t handle, uint16_t count, RastelFarPtr buffer) {
    (void)DosWrite(handle, buffer, count);
    return kDone;
}

int32_t GETFILELOC(void) { return int32_t(rastel::State.BlockCount) * 12288 + int32_t(rastel::State.ReadPos); }

int32_t GETDISKFREE(uint16_t drive) { return driveBytes(drive, false); }

int32_t GETDISKSIZE(uint16_t drive) { return driveBytes(drive, true); }

}  // extern "C"
