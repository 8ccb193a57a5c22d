/*
 * Builds packed 256-colour bitmaps and the file header that turns a packed bitmap into a BMP file.
 * cropPackedDib puts a fresh head from packedDibHead before the rows it copies. bmpFile joins
 * header and bitmap in memory, while writeBmp sends the same two parts to a sink one after the
 * other.
 */
#include "outputs/bmp_writer.h"

#include <algorithm>
#include <cstring>

namespace ostrel {
namespace {

// Writes the low byte first, as BMP fields need, whatever the machine's own byte order.
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

}  // namespace

std::array<std::uint8_t, PackedDibHeadBytes> packedDibHead(std::uint32_t width, std::uint32_t height,
                                                           const std::array<Rgb, 256>& colours) {
    std::array<std::uint8_t, PackedDibHeadBytes> head{};
    std::uint8_t* h = head.data();
    put32(h + 0, 40);
    put32(h + 4, width);
    // A positive height marks the rows as stored bottom-up, which cropPackedDib relies on.
    put32(h + 8, height);
    put16(h + 12, 1);
    put16(h + 14, 8);
    put32(h + 16, 0);  // BI_RGB
    // Counts padded rows: 5 x 3 pixels take 8 * 3 = 24 bytes.
    put32(h + 20, dibStride(width) * height);
    put32(h + 24, 2835);  // 72 dots per inch
    put32(h + 28, 2835);
    put32(h + 32, 256);
    put32(h + 36, 0);
    for (int i = 0; i < 256; ++i) {
        // Entries follow the 40-byte header, blue first; 40 + 4 * 256 gives the 1064 bytes of
        // PackedDibHeadBytes.
        std::uint8_t* e = h + 40 + 4 * i;
        e[0] = colours[i].blue;
        e[1] = colours[i].green;
        e[2] = colours[i].red;
        e[3] = 0;
    }
    return head;
}

std::vector<std::uint8_t> cropPackedDib(std::span<const std::uint8_t> dib, std::uint32_t dibWidth,
                                        std::uint32_t dibHeight, std::uint32_t width, std::uint32_t height,
                                        const std::array<Rgb, 256>& colours) {
    width = std::min(width, dibWidth);
    height = std::min(height, dibHeight);
    std::uint32_t fromStride = dibStride(dibWidth), toStride = dibStride(width);
    std::vector<std::uint8_t> out(PackedDibHeadBytes + std::size_t{toStride} * height, 0);
    auto head = packedDibHead(width, height, colours);
    std::memcpy(out.data(), head.data(), head.size());
    // With too few source bytes the result keeps its full size, but each pixel stays at colour
    // index 0.
    if (dib.size() < PackedDibHeadBytes + std::size_t{fromStride} * dibHeight) return out;
    // Image row y is stored at row (height - 1 - y) from the bottom.
    for (std::uint32_t y = 0; y < height; ++y) {
        // Source and target count from their own bottom rows: cropping 5 rows to 2 copies image
        // row 0 from stored row 4 to stored row 1.
        const std::uint8_t* from = dib.data() + PackedDibHeadBytes + std::size_t{fromStride} * (dibHeight - 1 - y);
        std::uint8_t* to = out.data() + PackedDibHeadBytes + std::size_t{toStride} * (height - 1 - y);
        // Copies the pixels without the source's padding; the target's padding stays zero.
        std::memcpy(to, from, width);
    }
    return out;
}

std::array<std::uint8_t, 14> bmpFileHeader(std::size_t packedDibBytes, std::uint32_t headBytes) {
    std::array<std::uint8_t, 14> head{};
    head[0] = 'B';
    head[1] = 'M';
    put32(head.data() + 2, static_cast<std::uint32_t>(14 + packedDibBytes));
    // Where the pixels start in the file: 14 + 1064 = 1078 for a 256-colour bitmap. Bytes 6 to 9,
    // the reserved fields, stay zero.
    put32(head.data() + 10, 14 + headBytes);
    return head;
}

std::vector<std::uint8_t> bmpFile(std::span<const std::uint8_t> packedDib, std::uint32_t headBytes) {
    auto head = bmpFileHeader(packedDib.size(), headBytes);
    std::vector<std::uint8_t> out(head.size() + packedDib.size());
    std::memcpy(out.data(), head.data(), head.size());
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!packedDib.empty()) std::memcpy(out.data() + head.size(), packedDib.data(), packedDib.size());
    return out;
}

// An empty result doesn't prove that the bytes arrived: write errors stay in the sink, and whoever
// owns it has to check there.
std::string writeBmp(std::span<const std::uint8_t> packedDib, std::uint32_t headBytes, OutputSink& sink) {
    if (packedDib.size() < headBytes) return "no bitmap to write";
    sink.write(bmpFileHeader(packedDib.size(), headBytes));
    sink.write(packedDib);
    return {};
}

}  // namespace ostrel
