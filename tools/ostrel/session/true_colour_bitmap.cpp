/*
 * Keeps a 16- or 24-bit bitmap in one global memory block, the header directly followed by the
 * rows. The block is reached through a far pointer for the library and a host pointer for the code
 * here, and both are set by allocate, which must succeed before rows are used. From there 5-5-5
 * rows can be widened into a second bitmap, and a bitmap can be drawn on a temporary window and
 * read back at a chosen display depth.
 */
#include "session/true_colour_bitmap.h"


#include <cstring>

namespace ostrel {
namespace {

// The header as the platform's structure lays it out (little-endian, packed).
void writeHeader(std::uint8_t* h, std::uint32_t width, std::uint32_t height, int bits, std::uint32_t imageBytes) {
    BITMAPINFOHEADER header{};
    // The copy below writes sizeof header bytes into a space of RowBitmapHeadBytes, so the two
    // must agree.
    static_assert(sizeof header == RowBitmapHeadBytes);
    header.biSize = RowBitmapHeadBytes;
    header.biWidth = static_cast<std::int32_t>(width);
    header.biHeight = static_cast<std::int32_t>(height);
    header.biPlanes = 1;
    header.biBitCount = static_cast<std::uint16_t>(bits);
    header.biCompression = BI_RGB;
    header.biSizeImage = imageBytes;
    header.biXPelsPerMeter = 2835;  // 72 dots per inch
    header.biYPelsPerMeter = 2835;
    std::memcpy(h, &header, sizeof header);
}

// The stand-in objects of one showing, released in reverse order.
struct ShowWindow {
    ~ShowWindow() {
        // Each handle is tested, so a return halfway through showOnWindow releases just what was
        // made, the context before its window and the window before its display.
        if (dc) ReleaseDC(window, dc);
        if (window) Win16DestroyWindow(window);
        if (display) Win16DestroyDisplay(display);
    }
    std::uint16_t display = 0;
    HWND window = 0;
    HDC dc = 0;
};

}  // namespace

TrueColourBitmap::~TrueColourBitmap() {
    // far_ is set only by a successful lock, so the unlock matches it and comes before the block
    // is freed.
    if (far_) GlobalUnlock(handle_);
    if (handle_) GlobalFree(handle_);
}

std::string TrueColourBitmap::allocate(std::uint32_t width, std::uint32_t height, int bits) {
    width_ = width;
    height_ = height;
    bits_ = bits;
    // Both forms round up to 4 bytes. Five pixels take 15 bytes at 24 bits and get 16, or 10 bytes
    // at 16 bits and get 12; adding 2 is enough there because 2 * width is even.
    stride_ = bits == 24 ? (3 * width + 3) & ~3u : (2 * width + 2) & ~3u;
    // Computed in 64 bits so that a product beyond 32 bits is seen and refused instead of wrapping
    // to a small allocation.
    const std::uint64_t bytes = RowBitmapHeadBytes + std::uint64_t{stride_} * height;
    if (width == 0 || height == 0 || bytes > 0xFFFFFFFFu) return "picture too large to hold";
    bytes_ = static_cast<std::uint32_t>(bytes);
    // GHND clears the block, so pixels and row padding start at zero.
    handle_ = GlobalAlloc(GHND, bytes_);
    if (handle_) far_ = GlobalLock(handle_);
    host_ = far_ ? Win16ResolveHuge(far_, bytes_) : nullptr;
    if (!host_)
        return "out of memory for a " + std::to_string(bits) + "-bit bitmap of " + std::to_string(width) + " x " +
               std::to_string(height);
    writeHeader(host_, width, height, bits, stride_ * height);
    return {};
}

// `to` must already be allocated at 24 bits with at least the width and height of `from`. Rows
// keep their storage index, so the picture is not flipped.
void expand555(const TrueColourBitmap& from, TrueColourBitmap& to) {
    for (std::uint32_t r = 0; r < from.height(); ++r) {
        const std::uint8_t* in = from.row(r);
        std::uint8_t* out = to.row(r);
        for (std::uint32_t x = 0; x < from.width(); ++x) {
            // The word is stored low byte first, with blue in bits 0 to 4, green in 5 to 9 and red
            // in 10 to 14: 0x7C00 is full red alone. The shifts leave higher fields in place, so
            // fiveToEight must look at the low five bits only.
            const unsigned w = in[2 * x] | in[2 * x + 1] << 8;
            out[3 * x] = fiveToEight(w);
            out[3 * x + 1] = fiveToEight(w >> 5);
            out[3 * x + 2] = fiveToEight(w >> 10);
        }
    }
}

std::string showOnWindow(const TrueColourBitmap& bitmap, int displayBits, std::vector<std::uint8_t>& rgb) {
    const auto w = static_cast<std::int16_t>(bitmap.width());
    const auto h = static_cast<std::int16_t>(bitmap.height());
    ShowWindow show;
    show.display = Win16CreateDisplay(static_cast<std::int16_t>(displayBits), w, h);
    if (show.display) show.window = Win16CreateWindow(show.display, 0, 0, w, h);
    if (show.window) show.dc = GetDC(show.window);
    if (!show.dc)
        return "cannot create a " + std::to_string(displayBits) + "-bit display of " + std::to_string(bitmap.width()) +
               " x " + std::to_string(bitmap.height());
    BITMAPINFO info{};
    // Only the header is copied, as uncompressed 16- and 24-bit bitmaps need no colour table.
    std::memcpy(&info.bmiHeader, bitmap.packed().data(), RowBitmapHeadBytes);
    if (!SetDIBitsToDevice(show.dc, 0, 0, w, h, 0, 0, 0, static_cast<std::uint16_t>(h), bitmap.row(0), &info,
                           DIB_RGB_COLORS))
        return "cannot draw the picture on the window";
    // Sized without row padding, three bytes a pixel; the snapshot call is told this size.
    rgb.assign(std::size_t{3} * bitmap.width() * bitmap.height(), 0);
    if (!Win16SnapshotWindow(show.window, rgb.data(), static_cast<std::uint32_t>(rgb.size())))
        return "cannot read the window's pixels";
    return {};
}

}  // namespace ostrel
