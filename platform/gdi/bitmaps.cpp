// Device-dependent bitmaps: creation and raw access to their bits.
#include <algorithm>
#include <cstring>
#include <new>

#include "gdi/objects.h"

using namespace win16::gdi;

namespace {

// Windows answers a request with a zero side with a 1 x 1 monochrome bitmap.
uint16_t newBitmap(int32_t width, int32_t height, int bpp, const void* bits) {
    if (width < 0 || height < 0) return 0;
    if (width == 0 || height == 0) {
        width = height = 1;
        bpp = 1;
        bits = nullptr;
    }
    // The size is worked out in 64 bits so that it cannot wrap before it is compared with the
    // limit.
    const uint64_t rowBytes = ddbRowBytes(width, bpp);
    const uint64_t size = rowBytes * static_cast<uint64_t>(height);
    if (size > kMaxSurfaceBytes) return 0;
    // Both allocations answer failure with a 0 handle, so no exception reaches the C callers.
    // Until `add` the bitmap is in no table, hence the delete below.
    auto* bm = new (std::nothrow) Bitmap();
    if (bm == nullptr) return 0;
    bm->width = width;
    bm->height = height;
    bm->bpp = bpp;
    bm->rowBytes = static_cast<int32_t>(rowBytes);
    try {
        bm->bits.assign(size, 0);
    } catch (const std::bad_alloc&) {
        delete bm;
        return 0;
    }
    // Reads `size` bytes, so the caller's rows must be laid out and padded as ddbRowBytes counts
    // them. Without bits the bitmap stays zeroed.
    if (bits != nullptr) std::memcpy(bm->bits.data(), bits, size);
    return handles().add(Kind::Bitmap, bm);
}

}  // namespace

extern "C" {

// The depth comes from the context's display, not from the bitmap selected into it, so a memory
// context holding a monochrome bitmap still yields one of display depth.
HBITMAP CreateCompatibleBitmap(HDC hdc, int16_t width, int16_t height) {
    std::lock_guard<std::mutex> hold(gdiLock());
    stock();
    DeviceContext* dc = contextOf(hdc);
    if (dc == nullptr) return 0;
    Display* d = handles().get<Display>(dc->display);
    if (d == nullptr) return 0;
    return newBitmap(width, height, d->bpp, nullptr);
}

HBITMAP CreateBitmap(int16_t width, int16_t height, uint8_t planes, uint8_t bitsPerPixel, const void* bits) {
    if (planes != 1) return 0;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24)
        return 0;
    std::lock_guard<std::mutex> hold(gdiLock());
    stock();
    return newBitmap(width, height, bitsPerPixel, bits);
}

// A count beyond the bitmap is cut: 100 bytes offered to a 40-byte bitmap copy 40 and return 40. A
// smaller count leaves the rest as it was. Stock bitmaps can be read but not written.
int32_t SetBitmapBits(HBITMAP hbm, uint32_t count, const void* bits) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Bitmap* bm = handles().get<Bitmap>(hbm);
    if (bm == nullptr || bm->stock || bits == nullptr) return 0;
    const size_t n = std::min<size_t>(count, bm->bits.size());
    std::memcpy(bm->bits.data(), bits, n);
    return static_cast<int32_t>(n);
}

int32_t GetBitmapBits(HBITMAP hbm, int32_t count, void* bits) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Bitmap* bm = handles().get<Bitmap>(hbm);
    // The sign is tested before the cast below, where -1 would become a huge size and pass for a
    // request for the whole bitmap.
    if (bm == nullptr || bits == nullptr || count <= 0) return 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(count), bm->bits.size());
    std::memcpy(bits, bm->bits.data(), n);
    return static_cast<int32_t>(n);
}

}  // extern "C"
