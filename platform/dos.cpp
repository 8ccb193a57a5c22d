// DOS file services over the process's file descriptors, and the drive table.
#include <win16/dos.h>
#include <win16/memory.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "messages/settings.h"

namespace {

// Counts from 0 for A in either case, while drive numbers count from 1; -1 for anything but an
// ASCII letter.
int letterIndex(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

struct Drive {
    std::string folder;  // empty: no such drive
    // When set, reported instead of the folder's real figures.
    std::optional<DosDiskFree> geometry;
};

struct DriveTable {
    Drive drives[26];
    uint8_t current = 3;  // C:

    DriveTable() { reset(); }

    // Maps C: to the root folder first, so WIN16_DRIVES can move C: but not remove it: an item
    // needs at least one character after the '='.
    void reset() {
        for (Drive& d : drives) d = Drive{};
        current = 3;
        drives[2].folder.assign(1, '/');
        if (const char* spec = std::getenv("WIN16_DRIVES")) parse(spec);
    }

    // "D=/mnt/data;E=/media/cd"; an item of another form is refused, the
    // rest still taken.
    void parse(std::string_view spec) {
        while (!spec.empty()) {
            size_t end = spec.find(';');
            std::string_view item = spec.substr(0, end);
            const int letter = item.size() >= 3 && item[1] == '=' ? letterIndex(item[0]) : -1;
            if (letter >= 0)
                drives[letter].folder = std::string(item.substr(2));
            else if (!item.empty())
                win16::sayRefusedSetting("WIN16_DRIVES item ", item,
                                         "LETTER=FOLDER, items apart by ';' (D=/mnt/data;E=/media/cd)");
            // Must come before the remove_prefix: npos + 1 wraps to 0, which would remove nothing
            // and loop forever.
            if (end == std::string_view::npos) break;
            spec.remove_prefix(end + 1);
        }
    }

    // Null for a number past 26 and for a drive without a folder, the current one included.
    Drive* byNumber(uint8_t number) {  // 0 = current
        if (number == 0) number = current;
        if (number < 1 || number > 26) return nullptr;
        Drive& d = drives[number - 1];
        return d.folder.empty() ? nullptr : &d;
    }
};

// Built on first use, which is when WIN16_DRIVES is first read.
DriveTable& driveTable() {
    static DriveTable table;
    return table;
}

// The file system as DOS would describe it: 512-byte sectors, at most 64
// sectors per cluster and 65535 clusters, so large drives report about 2 GB.
DosDiskFree describeFolder(const std::string& folder) {
    // 0xFFFF sectors per cluster is DOS's mark for an invalid drive; it stays when statvfs fails.
    DosDiskFree answer{0xFFFF, 0, 0, 0};
    struct statvfs fs {};
    if (statvfs(folder.c_str(), &fs) != 0) return answer;
    uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    uint64_t totalSectors = uint64_t(fs.f_blocks) * unit / 512;
    uint64_t freeSectors = uint64_t(fs.f_bavail) * unit / 512;
    // Doubled until the cluster count fits 16 bits. A 1 GiB drive has 2097152 sectors: 32 per
    // cluster would give 65536 clusters, one too many, so it ends at 64 with 32768 clusters.
    uint64_t perCluster = 1;
    while (perCluster < 64 && totalSectors / perCluster > 0xFFFF) perCluster *= 2;
    uint64_t total = std::min<uint64_t>(0xFFFF, totalSectors / perCluster);
    uint64_t free = std::min<uint64_t>(total, freeSectors / perCluster);
    answer.sectorsPerCluster = static_cast<uint16_t>(perCluster);
    answer.freeClusters = static_cast<uint16_t>(free);
    answer.bytesPerSector = 512;
    answer.totalClusters = static_cast<uint16_t>(total);
    return answer;
}

// Returns what one read delivers, which may be less than count, and 0 at the end of the file. Only
// an interrupted call is repeated.
int32_t readInto(uint16_t handle, void* host, uint16_t count) {
    ssize_t n;
    do n = ::read(handle, host, count);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

}  // namespace

extern "C" {

int32_t DosReadHost(uint16_t handle, void* buffer, uint16_t count) {
    if (!buffer && count) return -1;
    return readInto(handle, buffer, count);
}

// The whole range must resolve before anything is read, so a refused buffer leaves the file
// position alone.
int32_t DosRead(uint16_t handle, FarPtr buffer, uint16_t count) {
    uint8_t* host = Win16Resolve(buffer, count);
    if (!host) return -1;
    return readInto(handle, host, count);
}

int32_t DosWrite(uint16_t handle, FarPtr buffer, uint16_t count) {
    if (count == 0) {  // DOS: a zero-byte write sets the length to the position
        off_t here = ::lseek(handle, 0, SEEK_CUR);
        if (here < 0 || ::ftruncate(handle, here) != 0) return -1;
        return 0;
    }
    const uint8_t* host = Win16Resolve(buffer, count);
    if (!host) return -1;
    // A short write is returned as its count, so the caller must compare it with what it asked
    // for.
    ssize_t n;
    do n = ::write(handle, host, count);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

// Origins 0, 1 and 2 are start, current position and end. A position past INT32_MAX does not fit
// the result and gives -1.
int32_t DosSeek(uint16_t handle, int32_t offset, int16_t origin) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) return -1;
    off_t at = ::lseek(handle, offset, kWhence[origin]);
    if (at < 0 || at > INT32_MAX) return -1;
    return static_cast<int32_t>(at);
}

int32_t _llseek(HFILE file, int32_t offset, int16_t origin) {
    return DosSeek(static_cast<uint16_t>(file), offset, origin);
}

// Failure becomes 0xFFFF, as the result is unsigned.
uint16_t _lread(HFILE file, FarPtr buffer, uint16_t count) {
    int32_t n = DosRead(static_cast<uint16_t>(file), buffer, count);
    return n < 0 ? 0xFFFF : static_cast<uint16_t>(n);
}

void DosGetDiskFree(uint8_t drive, DosDiskFree* out) {
    if (!out) return;
    const Drive* d = driveTable().byNumber(drive);
    if (!d)
        *out = DosDiskFree{0xFFFF, 0, 0, 0};
    else if (d->geometry)
        *out = *d->geometry;
    else
        *out = describeFolder(d->folder);
}

// A null or empty path removes the drive. Any set geometry is dropped too, so call
// Win16SetDriveGeometry after this.
int Win16MapDrive(char letter, const char* path) {
    int i = letterIndex(letter);
    if (i < 0) return 0;
    Drive& d = driveTable().drives[i];
    d.folder = std::string(path ? path : "");
    d.geometry.reset();
    return 1;
}

// Null goes back to the folder's real figures. Geometry alone does not make a drive exist: without
// a folder it is still reported as invalid.
int Win16SetDriveGeometry(char letter, const DosDiskFree* geometry) {
    int i = letterIndex(letter);
    if (i < 0) return 0;
    Drive& d = driveTable().drives[i];
    if (geometry)
        d.geometry = *geometry;
    else
        d.geometry.reset();
    return 1;
}

// Takes 1 for A to 26 for Z; 0 does not mean the current drive here, and a drive without a folder
// is refused.
int Win16SetCurrentDrive(uint8_t drive) {
    if (drive < 1 || drive > 26 || driveTable().drives[drive - 1].folder.empty()) return 0;
    driveTable().current = drive;
    return 1;
}

uint8_t Win16CurrentDrive(void) { return driveTable().current; }

// Drops every mapping and set geometry, makes C: current and reads WIN16_DRIVES again.
void Win16ResetDrives(void) { driveTable().reset(); }

}  // extern "C"
