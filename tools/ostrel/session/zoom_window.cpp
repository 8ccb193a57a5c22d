/*
 * Copies the session's window into a bitmap, then has the library stretch it onto a second window,
 * whose pixels are read back as RGB. The stretch takes its source from the bitmap's memory context
 * or, on request, from an unlinked temporary file holding the bitmap's rows. The library keeps the
 * contexts, depth and sizes between calls, so they are set before the first band is drawn. Small
 * owner classes release the bitmaps, window and file on each way out, early errors included.
 */
#include "session/zoom_window.h"

#include "session/colour_setup.h"

#include <rastel/rastel.h>
#include <win16/win16.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {
namespace {

constexpr std::uint32_t BandRows = 64;

// Bytes of a row of a device-dependent bitmap of the stand-in.
std::uint32_t ddbRowBytes(std::uint32_t width, int bits) { return ((width * bits + 15) / 16) * 2; }

// A memory context with a bitmap of its own, compatible with `dc`.
class MemoryBitmap {
public:
    MemoryBitmap(HDC dc, std::uint32_t width, std::uint32_t height) {
        dc_ = CreateCompatibleDC(dc);
        bitmap_ = CreateCompatibleBitmap(dc, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
        // previous_ is set only when both handles exist and the selection worked, which lets
        // ready() test it alone.
        if (dc_ && bitmap_) previous_ = SelectObject(dc_, bitmap_);
    }
    ~MemoryBitmap() {
        // GDI does not delete a bitmap that is still selected into a context, so the old one goes
        // back first.
        if (previous_) SelectObject(dc_, previous_);
        if (dc_) DeleteDC(dc_);
        if (bitmap_) DeleteObject(bitmap_);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
    bool ready() const { return previous_ != 0; }
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }

private:
    HDC dc_ = 0;
    HBITMAP bitmap_ = 0;
    HGDIOBJ previous_ = 0;
};

// Owns the window the zoom is drawn on and its context. A null dc() covers both a window that was
// not made and a context that was not given.
class ZoomTarget {
public:
    ZoomTarget(std::uint16_t display, const ZoomRequest& zoom) {
        window_ = Win16CreateWindow(display, 0, 0, static_cast<std::int16_t>(zoom.width),
                                    static_cast<std::int16_t>(zoom.height));
        if (window_) dc_ = GetDC(window_);
    }
    ~ZoomTarget() {
        if (dc_) ReleaseDC(window_, dc_);
        if (window_) Win16DestroyWindow(window_);
    }
    ZoomTarget(const ZoomTarget&) = delete;
    ZoomTarget& operator=(const ZoomTarget&) = delete;
    HWND window() const { return window_; }
    HDC dc() const { return dc_; }

private:
    HWND window_ = 0;
    HDC dc_ = 0;
};

class ScratchFile {
public:
    ScratchFile() {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/ostrel-rows-XXXXXX";
        // mkstemp writes the chosen name over the X's, so the unlink below removes the file that
        // was really made.
        fd_ = mkstemp(name.data());
        if (fd_ >= 0) unlink(name.c_str());  // gone with the descriptor
    }
    ~ScratchFile() {
        if (fd_ >= 0) close(fd_);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The device rows of the image bitmap into the file with XWRITEFILE, each
// row's pixels without the bitmap's padding. At 4 bits a row holds two
// pixels a byte.
std::string writeRawRows(HBITMAP image, std::uint32_t width, std::uint32_t rows, int bits, int fd) {
    const std::uint32_t rowBytes = ddbRowBytes(width, bits);
    // Without padding, 5 pixels at 4 bits take 3 bytes here against 4 in the bitmap; at 24 bits
    // they take 15 against 16.
    const std::uint32_t stride = bits == 4 ? (width + 1) / 2 : width * static_cast<std::uint32_t>(bits / 8);
    std::vector<std::uint8_t> all(std::size_t{rowBytes} * rows);
    // GetBitmapBits answers the number of bytes copied, so a short copy counts as a failure.
    if (GetBitmapBits(image, static_cast<std::int32_t>(all.size()), all.data()) !=
        static_cast<std::int32_t>(all.size()))
        return "cannot read the image's device rows";
    // The library takes a far pointer, so the row is staged in global memory; host is the same
    // block as a plain pointer for memcpy.
    HGLOBAL block = GlobalAlloc(GHND, stride);
    const FarPtr buffer = block ? GlobalLock(block) : 0;
    std::uint8_t* host = buffer ? Win16ResolveHuge(buffer, stride) : nullptr;
    std::string problem;
    if (!host) problem = "out of memory for a row of the raw file";
    for (std::uint32_t r = 0; problem.empty() && r < rows; ++r) {
        std::memcpy(host, all.data() + std::size_t{rowBytes} * r, stride);
        for (std::uint32_t done = 0; done < stride;) {
            // The count is passed as 16 bits, so a long row goes in pieces: 40000 bytes are
            // written as 32768 and then 7232.
            const std::uint32_t count = std::min<std::uint32_t>(stride - done, 0x8000);
            XWRITEFILE(static_cast<std::uint16_t>(fd), static_cast<std::uint16_t>(count),
                       Win16HugeAdd(buffer, static_cast<std::int32_t>(done)));
            done += count;
        }
    }
    if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
    // The export answers nothing about the write: the file's size says.
    struct stat info;
    if (problem.empty() && (fstat(fd, &info) != 0 || std::uint64_t(info.st_size) != std::uint64_t{stride} * rows))
        problem = "cannot write the raw file of device rows";
    return problem;
}

}  // namespace

std::string zoomWindow(Session& session, int depth, const Extent& shown, const ZoomRequest& zoom,
                       std::vector<std::uint8_t>& rgb) {
    const int bits = displayBits(depth);
    // The library takes source row RowMap[r] + 1 but at 16 bits, so the
    // image lies one row down in its bitmap and its file there.
    const std::uint32_t rowOffset = depth == 16 ? 0 : 1;
    MemoryBitmap image(session.dc(), shown.width, shown.height + rowOffset);
    // One row, wide enough for a source row or a zoomed row, whichever is longer.
    MemoryBitmap row(session.dc(), std::max(shown.width, zoom.width), 1);
    if (!image.ready() || !row.ready()) return "cannot make the bitmaps for a zoom";
    BitBlt(image.dc(), 0, static_cast<std::int16_t>(rowOffset), static_cast<std::int16_t>(shown.width),
           static_cast<std::int16_t>(shown.height), session.dc(), 0, 0, SRCCOPY);

    ScratchFile file;
    if (zoom.viaFile) {
        if (file.fd() < 0) return std::string("cannot make the raw file of device rows: ") + std::strerror(errno);
        // XRESIZE takes the descriptor as a signed 16-bit number, so a larger one would change its
        // value in the cast.
        if (file.fd() > 0x7FFF) return "too many open files";
        std::string problem = writeRawRows(image.bitmap(), shown.width, shown.height + rowOffset, bits, file.fd());
        if (!problem.empty()) return problem;
    }

    ZoomTarget target(session.display(), zoom);
    if (!target.dc())
        return "cannot make a window of " + std::to_string(zoom.width) + " x " + std::to_string(zoom.height);
    XSETWINPARMS(1, image.bitmap(), target.dc(), image.dc(), static_cast<std::int16_t>(shown.height), 0, 0, 0,
                 static_cast<std::int32_t>(shown.width));
    GETCOLORDEPTH(static_cast<std::int16_t>(depth));
    SETMEMBUFF(zoom.viaFile ? -1 : 0);
    XRESIZEPARMS(static_cast<std::int16_t>(zoom.width), static_cast<std::int16_t>(shown.width));
    YRESIZEPARMS(static_cast<std::int16_t>(zoom.height), static_cast<std::int16_t>(shown.height));
    for (std::uint32_t y = 0; y < zoom.height; y += BandRows) {
        // Bands include their last row: a height of 150 gives 0 to 63, 64 to 127 and 128 to 149.
        const std::uint32_t last = std::min(y + BandRows, zoom.height) - 1;
        XRESIZE(row.dc(), row.bitmap(), 0, static_cast<std::int16_t>(zoom.width), static_cast<std::int16_t>(y),
                static_cast<std::int16_t>(last), 0, static_cast<std::int16_t>(y),
                static_cast<std::int16_t>(zoom.viaFile ? file.fd() : 0));
    }
    // The setting lives in the library, so the -1 of a zoom through the file would otherwise
    // outlast this call.
    SETMEMBUFF(0);

    rgb.assign(std::size_t{3} * zoom.width * zoom.height, 0);
    if (!Win16SnapshotWindow(target.window(), rgb.data(), static_cast<std::uint32_t>(rgb.size())))
        return "cannot read the zoomed window's pixels";
    return {};
}

}  // namespace ostrel
