/*
 * Scales a decoded picture by copying it into global memory and having the library make one
 * destination row at a time. A 256-colour picture is resized twice, at 8 bits for the new memory
 * image and at 24 bits for the RGB copy; one with another head length takes a single 24-bit pass
 * that serves both. The library keeps the depth, the blocks and the size maps between calls, so
 * each pass sets these before its first row. Results are copied into vectors before the blocks are
 * freed.
 */
#include "session/picture_resize.h"

#include "outputs/bmp_writer.h"

#include <rastel/rastel.h>
#include <win16/win16.h>

#include <cstring>

namespace ostrel {
namespace {

constexpr std::uint32_t TrueColourHeadBytes = 40;

// Bytes of a stored 24-bit row, rounded up to a multiple of 4: 5 pixels take 15 bytes and get a
// stride of 16.
std::uint32_t trueColourStride(std::uint32_t width) { return (3 * width + 3) & ~3u; }

// A locked block of global memory, freed with the object.
class GlobalBlock {
public:
    // Each step needs the result of the one before, so a failed allocation or lock leaves host()
    // null, which callers test before use. GHND memory is movable and has no address until it is
    // locked.
    explicit GlobalBlock(std::uint32_t bytes) : size_(bytes) {
        handle_ = GlobalAlloc(GHND, bytes);
        if (handle_) far_ = GlobalLock(handle_);
        if (far_) host_ = Win16ResolveHuge(far_, bytes);
    }
    ~GlobalBlock() {
        if (far_) GlobalUnlock(handle_);
        if (handle_) GlobalFree(handle_);
    }
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    FarPtr far() const { return far_; }
    std::uint8_t* host() const { return host_; }
    std::uint32_t size() const { return size_; }

private:
    std::uint32_t size_;
    HGLOBAL handle_ = 0;
    FarPtr far_ = 0;
    std::uint8_t* host_ = nullptr;
};

std::string outOfMemory(const char* what, std::uint32_t width, std::uint32_t height) {
    return std::string("out of memory for ") + what + " of " + std::to_string(width) + " x " + std::to_string(height) +
           " (a memory block holds at most 512 MiB)";
}

// Every destination row from its source row, in storage order (bottom-up):
// image row y (top row 0) of the result shows image row READYPT(y).
void resizeRows(const GlobalBlock& source, const GlobalBlock& dest, std::uint32_t oldWidth, std::uint32_t oldHeight,
                std::uint32_t width, std::uint32_t height) {
    // Blocks and size maps must be in place before the loop, since READYPT is given only a row and
    // ZTXRESIZE no address. The colour depth is set by the caller.
    PASSMEMDIBPTR(source.far());
    PASSMEMCLPPTR(dest.far());
    SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
    XRESIZEPARMS(static_cast<std::int16_t>(width), static_cast<std::int16_t>(oldWidth));
    YRESIZEPARMS(static_cast<std::int16_t>(height), static_cast<std::int16_t>(oldHeight));
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t from = READYPT(static_cast<std::int16_t>(y));
        // Both row numbers are turned round because storage starts at the bottom: when 4 rows
        // become 8, image row 0 is storage row 7, and a READYPT result of 0 means source storage
        // row 3.
        ZTXRESIZE(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height - 1 - y),
                  static_cast<std::int16_t>(oldWidth), static_cast<std::int16_t>(oldHeight - 1 - from));
    }
}

std::array<Rgb, 256> colourTable(const std::vector<std::uint8_t>& packedDib) {
    std::array<Rgb, 256> colours{};
    for (int i = 0; i < 256; ++i) {
        // Entries follow the 40-byte header as blue, green, red and a fourth byte not used here;
        // the last ends at byte 1064, so the image must be at least that long.
        const std::uint8_t* e = packedDib.data() + 40 + 4 * i;
        colours[i] = {e[2], e[1], e[0]};
    }
    return colours;
}

// The 24-bit rows of `dest24` as RGB, top row first.
std::vector<std::uint8_t> rgbOf(const GlobalBlock& dest24, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rgb(std::size_t{3} * width * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // The stride steps over the padding in storage, while the RGB rows are packed with none.
        const std::uint8_t* from = dest24.host() + TrueColourHeadBytes +
                                   std::size_t{trueColourStride(width)} * (height - 1 - y);
        std::uint8_t* to = rgb.data() + std::size_t{3} * width * y;
        for (std::uint32_t x = 0; x < width; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return rgb;
}

// A picture held at full colour: its 24-bit bitmap resized, which is also
// the bitmap the viewer then holds.
std::string resizeTrueColour(const Picture& picture, std::uint32_t width, std::uint32_t height, ResizedPicture& out) {
    const std::uint32_t w = picture.width, h = picture.height;
    const std::size_t sourceBytes = TrueColourHeadBytes + std::size_t{trueColourStride(w)} * h;
    // The separate 24-bit bitmap comes first, because beside it the memory image may hold 16-bit
    // words; without it the memory image is the 24-bit bitmap.
    const std::vector<std::uint8_t>& dib = picture.trueColourDib.empty() ? picture.memoryImage : picture.trueColourDib;
    if (dib.size() < sourceBytes) return "no true-colour bitmap to resize";
    GlobalBlock source24(static_cast<std::uint32_t>(sourceBytes));
    GlobalBlock dest24(TrueColourHeadBytes + trueColourStride(width) * height);
    if (!source24.host()) return outOfMemory("a true-colour copy", w, h);
    if (!dest24.host()) return outOfMemory("a true-colour copy", width, height);
    std::memcpy(source24.host(), dib.data(), sourceBytes);
    GETCOLORDEPTH(24);
    resizeRows(source24, dest24, w, h, width, height);
    out.width = width;
    out.height = height;
    out.trueColourRgb = rgbOf(dest24, width, height);
    // The held bitmap: the source's header with the new size, and the rows.
    out.memoryImage.assign(dest24.host(), dest24.host() + dest24.size());
    // Fields that do not depend on the size are kept from the source; width at byte 4, height at 8
    // and image bytes at 20 are then rewritten, low byte first.
    std::memcpy(out.memoryImage.data(), dib.data(), TrueColourHeadBytes);
    auto put32 = [&out](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out.memoryImage[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put32(4, width);
    put32(8, height);
    put32(20, trueColourStride(width) * height);
    out.memoryHeadBytes = TrueColourHeadBytes;
    return {};
}

}  // namespace

std::string resizePicture(const Picture& picture, std::uint32_t width, std::uint32_t height, ResizedPicture& out) {
    const std::uint32_t w = picture.width, h = picture.height;
    // 3 x 21845 is 65535, the largest 16-bit value, so byte offsets in a wider row would not fit.
    if (w > MaxResizeSourceWidth)
        return "the picture is " + std::to_string(w) + " pixels wide; at most " + std::to_string(MaxResizeSourceWidth) +
               " can be resized";
    if (picture.memoryHeadBytes != PackedDibHeadBytes) return resizeTrueColour(picture, width, height, out);
    if (picture.memoryImage.size() < PackedDibHeadBytes + std::size_t{dibStride(w)} * h)
        return "no memory image to resize";
    const std::array<Rgb, 256> colours = colourTable(picture.memoryImage);

    // 8 bits: the memory image's head, then its rows as the viewer keeps
    // palette rows for a resize, w bytes each without padding.
    GlobalBlock source8(PackedDibHeadBytes + w * h);
    GlobalBlock dest8(PackedDibHeadBytes + width * height);
    if (!source8.host() || !dest8.host()) return outOfMemory("a 256-colour bitmap", width, height);
    std::memcpy(source8.host(), picture.memoryImage.data(), PackedDibHeadBytes);
    // Padding is dropped here and put back at the end: a row of 5 pixels takes 8 bytes in the
    // memory image and 5 in this block.
    for (std::uint32_t r = 0; r < h; ++r)
        std::memcpy(source8.host() + PackedDibHeadBytes + std::size_t{w} * r,
                    picture.memoryImage.data() + PackedDibHeadBytes + std::size_t{dibStride(w)} * r, w);
    GETCOLORDEPTH(8);
    resizeRows(source8, dest8, w, h, width, height);

    // 24 bits: a true-colour copy, blue, green, red, rows bottom-up.
    GlobalBlock source24(TrueColourHeadBytes + trueColourStride(w) * h);
    GlobalBlock dest24(TrueColourHeadBytes + trueColourStride(width) * height);
    if (!source24.host()) return outOfMemory("a true-colour copy", w, h);
    if (!dest24.host()) return outOfMemory("a true-colour copy", width, height);
    // A picture decoded at full colour (a 24-bit PCX file) is copied as it
    // was decoded, not through the memory image's colours.
    const bool fullColour = picture.trueColourDib.size() >= TrueColourHeadBytes + std::size_t{trueColourStride(w)} * h;
    if (fullColour)
        std::memcpy(source24.host(), picture.trueColourDib.data(),
                    TrueColourHeadBytes + std::size_t{trueColourStride(w)} * h);
    // Runs only when there is no full-colour bitmap to copy. An index whose colour is red 200,
    // green 100, blue 50 becomes the bytes 50, 100, 200.
    for (std::uint32_t r = 0; r < h && !fullColour; ++r) {
        const std::uint8_t* from = picture.memoryImage.data() + PackedDibHeadBytes + std::size_t{dibStride(w)} * r;
        std::uint8_t* to = source24.host() + TrueColourHeadBytes + std::size_t{trueColourStride(w)} * r;
        for (std::uint32_t x = 0; x < w; ++x) {
            const Rgb& c = colours[from[x]];
            to[3 * x] = c.blue;
            to[3 * x + 1] = c.green;
            to[3 * x + 2] = c.red;
        }
    }
    // The depth is still 8 from the first pass and must change before 24-bit rows are resized.
    GETCOLORDEPTH(24);
    resizeRows(source24, dest24, w, h, width, height);

    out.width = width;
    out.height = height;
    const auto head = packedDibHead(width, height, colours);
    // Starting from zeros gives the padding a fixed value, as the copies below fill only the first
    // width bytes of each stride.
    out.memoryImage.assign(PackedDibHeadBytes + std::size_t{dibStride(width)} * height, 0);
    std::memcpy(out.memoryImage.data(), head.data(), head.size());
    for (std::uint32_t r = 0; r < height; ++r)
        std::memcpy(out.memoryImage.data() + PackedDibHeadBytes + std::size_t{dibStride(width)} * r,
                    dest8.host() + PackedDibHeadBytes + std::size_t{width} * r, width);
    out.trueColourRgb.resize(std::size_t{3} * width * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = dest24.host() + TrueColourHeadBytes +
                                   std::size_t{trueColourStride(width)} * (height - 1 - y);
        std::uint8_t* to = out.trueColourRgb.data() + std::size_t{3} * width * y;
        for (std::uint32_t x = 0; x < width; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return {};
}

}  // namespace ostrel
