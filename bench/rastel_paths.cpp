/*
 * Owns the memory image and window that the decoder draws to, and drives the library's exports
 * around one decode. The exports keep their settings between calls, so a prepare function has to
 * run before decodeFromFile, which passes only the file position, code size and dimensions. Both
 * prepare functions share the colour and output set-up and differ in mode, device context and the
 * true-colour buffer.
 */
#include "rastel_paths.h"

#include "allocation_count.h"

#include <rastel/rastel.h>

#include <cstring>
#include <unistd.h>

namespace bench {
namespace {

constexpr std::uint32_t DibHeadBytes = 1064;  // 40-byte header and 256 colour entries

// Rounds up to a multiple of four, as bitmap rows require: 5 gives 8, and 8 stays 8.
std::uint32_t dibStride(std::uint32_t width) { return (width + 3u) & ~3u; }

}  // namespace

// Unlocks before freeing, and undoes only the steps that create completed.
MemoryImage::~MemoryImage() {
    if (dib_) GlobalUnlock(memory_);
    if (memory_) GlobalFree(memory_);
}

bool MemoryImage::create(std::uint16_t width, std::uint16_t height) {
    stride_ = dibStride(width);
    height_ = height;
    // Fits 32 bits even at the largest size: 65536 x 65535 + 1064 is 4294902824.
    std::uint32_t bytes = DibHeadBytes + stride_ * height;
    memory_ = GlobalAlloc(GHND, bytes);
    if (memory_) dib_ = GlobalLock(memory_);
    if (dib_) host_ = Win16ResolveHuge(dib_, bytes);
    // One test covers all three steps, since each runs only if the one before succeeded.
    if (!host_) return false;
    // The head as the viewer writes it; the decoder does not read it.
    BITMAPINFOHEADER head{};
    head.biSize = 40;
    head.biWidth = width;
    head.biHeight = height;
    head.biPlanes = 1;
    head.biBitCount = 8;
    head.biCompression = BI_RGB;
    head.biSizeImage = stride_ * height;
    head.biClrUsed = 256;
    std::memcpy(host_, &head, sizeof head);
    return true;
}

std::uint8_t* MemoryImage::row(std::uint32_t y) const {
    // With 3 rows, y = 0 lies two strides past the head. y must be below the height, or the
    // unsigned subtraction wraps.
    return host_ + DibHeadBytes + std::size_t{stride_} * (height_ - 1u - y);
}

// Releases in reverse order of creation, as the context belongs to the window and the window to
// the display.
Window24::~Window24() {
    if (dc_) ReleaseDC(window_, dc_);
    if (window_) Win16DestroyWindow(window_);
    if (display_) Win16DestroyDisplay(display_);
}

bool Window24::create(std::uint16_t width, std::uint16_t height) {
    width_ = width;
    height_ = height;
    display_ = Win16CreateDisplay(24, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
    if (display_)
        window_ = Win16CreateWindow(display_, 0, 0, static_cast<std::int16_t>(width),
                                    static_cast<std::int16_t>(height));
    if (window_) dc_ = GetDC(window_);
    return dc_ != 0;
}

bool Window24::fill(Rgb colour) const { return Win16FillWindow(window_, colour.red, colour.green, colour.blue) == 1; }

bool Window24::snapshot(std::vector<std::uint8_t>& rgb) const {
    // Rows are packed at three bytes a pixel, without padding.
    rgb.assign(std::size_t{3} * width_ * height_, 0);
    return Win16SnapshotWindow(window_, rgb.data(), static_cast<std::uint32_t>(rgb.size())) == 1;
}

void prepareColours(const GifLayout& image) {
    GETCOLORDEPTH(24);
    for (int i = 0; i < 256; ++i) {
        const Rgb& c = image.colours[i];
        SAVEDACTBL24(c.red, c.green, c.blue, static_cast<std::int16_t>(i));
    }
    SETTRANSCOLORIDX(0, 0);
}

namespace {

// noAlign 1 keeps every line's full width in the memory image.
void describeOutput(const GifLayout& image, const MemoryImage& memory, HDC windowDC, std::int16_t mode) {
    XSETWINPARMS(1, 0, windowDC, 0, static_cast<std::int16_t>(image.height), 0, 0, 0, image.width);
    SETSCREENPARMS(static_cast<std::int16_t>(memory.stride()), static_cast<std::int16_t>(memory.rows()));
    SETMEMBUFF(mode);
    PASSMEMDIBPTR(memory.dib());
    // Hands the library the addresses of its own two buffers, as it reports them itself.
    SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
}

}  // namespace

void prepareMemoryPath(const GifLayout& image, const MemoryImage& memory) {
    prepareColours(image);
    describeOutput(image, memory, 0, 1);
}

void prepareWindowPath(const GifLayout& image, const MemoryImage& memory, const Window24& window) {
    prepareColours(image);
    INITTRUDIB(image.width, 1);
    describeOutput(image, memory, window.dc(), 3);
}

std::int32_t decodeFromFile(int fd, const GifLayout& image, unsigned long& allocations) {
    // Repeated for each decode, because the previous one moved the descriptor's position.
    if (lseek(fd, static_cast<off_t>(image.dataOffset), SEEK_SET) < 0) return -2;
    XDISKPARMS(static_cast<std::uint16_t>(fd), 0);
    // Read directly around XDECOMPRESS, so allocations made by the set-up are not counted.
    unsigned long before = benchAllocationCount();
    std::int32_t result = XDECOMPRESS(0, image.minCodeSize, 0, 0, static_cast<std::int16_t>(image.width),
                                      static_cast<std::int16_t>(image.height), image.interlaced ? 1 : 0);
    allocations += benchAllocationCount() - before;
    return result;
}

}  // namespace bench
