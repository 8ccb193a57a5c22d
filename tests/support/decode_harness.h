// Sets up the library's output the way the viewer does before a decode, and
// runs XDECOMPRESS over bytes in a scratch file.
#pragma once

#include <rastel/rastel.h>
#include <win16/keyboard.h>
#include <win16/memory.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine_state.h"
#include "support/temp_file.h"

namespace testsupport {

// The viewer's packed 256-colour bitmap: a 1064-byte head, rows bottom-up.
class MemoryImage {
public:
    MemoryImage(int rowBytes, int rows, uint8_t fill = 0xEE)
        : rowBytes_(rowBytes), rows_(rows), size_(1064u + uint32_t(rowBytes) * uint32_t(rows)) {
        handle_ = GlobalAlloc(GHND, size_);
        far_ = GlobalLock(handle_);
        bytes_ = Win16ResolveHuge(far_, size_);
        if (bytes_) std::memset(bytes_ + 1064, fill, size_ - 1064);
    }
    ~MemoryImage() { GlobalFree(handle_); }
    MemoryImage(const MemoryImage&) = delete;
    MemoryImage& operator=(const MemoryImage&) = delete;

    FarPtr far() const { return far_; }
    uint32_t size() const { return size_; }
    uint8_t* bytes() const { return bytes_; }
    // Image row r (top row 0).
    uint8_t* row(int r) const { return bytes_ + 1064 + size_t(rowBytes_) * size_t(rows_ - r - 1); }
    std::vector<uint8_t> rowCopy(int r, int from, int count) const {
        return std::vector<uint8_t>(row(r) + from, row(r) + from + count);
    }
    int rowBytes() const { return rowBytes_; }
    int rows() const { return rows_; }

private:
    int rowBytes_, rows_;
    uint32_t size_;
    HGLOBAL handle_ = 0;
    FarPtr far_ = 0;
    uint8_t* bytes_ = nullptr;
};

// Window parameters with no window; lines go to the memory image only.
inline void describeMemoryOutput(const MemoryImage& image, int32_t lineLength, uint16_t memBuffMode = 1) {
    XSETWINPARMS(1, 0, 0, 0, 0, 0, 0, 0, lineLength);
    SETSCREENPARMS(static_cast<int16_t>(image.rowBytes()), static_cast<int16_t>(image.rows()));
    SETMEMBUFF(static_cast<int16_t>(memBuffMode));
    PASSMEMDIBPTR(image.far());
    SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
}

struct DecodeArgs {
    int minCodeSize = 2;
    int originX = 0;
    int topRow = 0;
    int lineWidth = 1;
    int imageHeight = 1;
    bool interlaced = false;
};

inline int32_t decode(const DecodeArgs& a) {
    return XDECOMPRESS(0, int16_t(a.minCodeSize), int16_t(a.originX), int16_t(a.topRow), int16_t(a.lineWidth),
                       int16_t(a.imageHeight), int16_t(a.interlaced));
}

// XDISKPARMS on a scratch file holding `bytes`, then XDECOMPRESS.
inline int32_t decodeBytes(const std::vector<uint8_t>& bytes, const DecodeArgs& a, long* consumedFile = nullptr) {
    TempFile file(bytes);
    XDISKPARMS(file.handle(), 0);
    int32_t result = decode(a);
    if (consumedFile) *consumedFile = file.position();
    return result;
}

// The library's state as the viewer leaves it at load, but for the tables
// that XINITSQRTBL sets.
inline void resetLibrary() {
    std::memset(rastel::State.PixelBuffer, 0, sizeof rastel::State.PixelBuffer);
    rastel::State.ColorDepth = 8;
    rastel::State.HotSpots = 0;
    rastel::State.TransparentMode = 0;
    Win16ResetKeyboard();
    XINITSQRTBL();
}

}  // namespace testsupport
