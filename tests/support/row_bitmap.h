// The viewer's packed bitmap of the row operations in global memory: a
// 40-byte header, then rows of a fixed stride in storage order, with no
// colour table. Optionally more bytes after the last row.
#pragma once

#include <rastel/rastel.h>
#include <win16/memory.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

class RowBitmap {
public:
    RowBitmap(uint32_t stride, uint32_t rows, uint32_t slack = 0) : stride_(stride), size_(40 + stride * rows + slack) {
        handle_ = GlobalAlloc(GHND, size_);
        far_ = GlobalLock(handle_);
        bytes_ = Win16ResolveHuge(far_, size_);
    }
    ~RowBitmap() { GlobalFree(handle_); }
    RowBitmap(const RowBitmap&) = delete;
    RowBitmap& operator=(const RowBitmap&) = delete;

    // Points the library at this bitmap and at its own TGA buffer.
    void select() const {
        PASSMEMDIBPTR(far_);
        SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
    }
    FarPtr far() const { return far_; }
    uint32_t size() const { return size_; }
    uint8_t* bytes() const { return bytes_; }
    uint8_t* row(uint32_t r) const { return bytes_ + 40 + size_t(stride_) * r; }
    void setRow(uint32_t r, const std::vector<uint8_t>& content) const {
        std::memcpy(row(r), content.data(), content.size());
    }
    std::vector<uint8_t> rowCopy(uint32_t r, uint32_t count) const { return {row(r), row(r) + count}; }
    std::vector<uint8_t> all() const { return {bytes_, bytes_ + size_}; }

private:
    uint32_t stride_, size_;
    HGLOBAL handle_ = 0;
    FarPtr far_ = 0;
    uint8_t* bytes_ = nullptr;
};

}  // namespace testsupport
