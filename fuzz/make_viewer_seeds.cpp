// Writes seed GIF files for viewer_fuzzer: small files with the shapes the
// viewer must survive (interlace, several frames, transparency, frames off or
// larger than the screen, no colour table, odd code sizes, cut data).
//
//   make_viewer_seeds OUT_DIR
#include "lzw_encode.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using fuzz::Bytes;
using fuzz::encodeLzw;

// Low byte first, the order of GIF's 16-bit fields: 6148 (0x1804) becomes 04 18. Bits above the
// sixteenth are dropped.
void put16(Bytes& b, int v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A colour table of 2^(bits) entries.
void putTable(Bytes& b, int bits) {
    // 37 is odd, so the first bytes of up to 256 entries all differ. The casts wrap: the second
    // byte at i = 24 is 255 - 264 = -9, stored as 247.
    for (int i = 0; i < (1 << bits); ++i) {
        b.push_back(static_cast<std::uint8_t>(i * 37));
        b.push_back(static_cast<std::uint8_t>(255 - i * 11));
        b.push_back(static_cast<std::uint8_t>(i * 73));
    }
}

// Header and logical screen; `tableBits` 0 = no global table.
Bytes header(int width, int height, int tableBits, int background = 0) {
    Bytes b{'G', 'I', 'F', '8', '9', 'a'};
    put16(b, width);
    put16(b, height);
    // The top bit announces a table and the low three bits hold its size less one: tableBits 2
    // gives 0xF1, four entries. With 0 the top bit stays clear, and no table may follow.
    b.push_back(static_cast<std::uint8_t>(tableBits ? 0x80 | 0x70 | (tableBits - 1) : 0x70));
    b.push_back(static_cast<std::uint8_t>(background));
    b.push_back(0);
    if (tableBits) putTable(b, tableBits);
    return b;
}

// Governs the image that comes next, so call it just before frame(). A negative `transparent`
// clears the flag and writes index 0; transparent 0 with disposal 2 gives the packed byte 9.
void graphicControl(Bytes& b, int transparent, int disposal = 0) {
    b.insert(b.end(), {0x21, 0xF9, 4});
    b.push_back(static_cast<std::uint8_t>((disposal << 2) | (transparent >= 0 ? 1 : 0)));
    put16(b, 5);
    b.push_back(static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0));
    b.push_back(0);
}

// Keep `colours` within 1 << minCodeSize, or pattern() yields pixels that have no literal code.
// Designated initialisers must follow the order of the fields.
struct FrameSpec {
    int left = 0, top = 0, width = 1, height = 1;
    bool interlaced = false;
    int localBits = 0;
    int minCodeSize = 2;
    int colours = 4;
};

// Pixels in storage order are the encoder's business; any pattern will do.
Bytes pattern(const FrameSpec& f) {
    Bytes px(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<std::uint8_t>((i / 3 + i % static_cast<std::size_t>(f.width ? f.width : 1)) % f.colours);
    return px;
}

// Takes the coded data as it stands, block lengths and terminator included, and checks nothing;
// that lets a caller pair a descriptor with a stream that contradicts it.
void frame(Bytes& b, const FrameSpec& f, const Bytes& data) {
    b.push_back(0x2C);
    put16(b, f.left);
    put16(b, f.top);
    put16(b, f.width);
    put16(b, f.height);
    b.push_back(static_cast<std::uint8_t>((f.localBits ? 0x80 | (f.localBits - 1) : 0) | (f.interlaced ? 0x40 : 0)));
    if (f.localBits) putTable(b, f.localBits);
    b.push_back(static_cast<std::uint8_t>(f.minCodeSize));
    b.insert(b.end(), data.begin(), data.end());
}

void frame(Bytes& b, const FrameSpec& f) { frame(b, f, encodeLzw(pattern(f), f.minCodeSize)); }

// `b` is a copy, so the trailer byte never reaches the caller's buffer.
void write(const std::filesystem::path& dir, const std::string& name, Bytes b, bool trailer = true) {
    if (trailer) b.push_back(0x3B);
    std::ofstream(dir / (name + ".gif"), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    // Five rows are the fewest that give each of the four interlace passes a row: 0, then 4, then
    // 2, then 1 and 3.
    Bytes b = header(5, 5, 2);
    frame(b, {.width = 5, .height = 5, .interlaced = true});
    write(dir, "interlaced-5x5", b);

    // Three frames with disposals 0, 2 and 3. The second brings its own 16-entry table; the third
    // reaches column 44 and row 34 on a 40x30 screen, so it is clipped at both edges.
    b = header(40, 30, 3);
    graphicControl(b, 2);
    frame(b, {.width = 40, .height = 30, .minCodeSize = 3, .colours = 8});
    graphicControl(b, 0, 2);
    frame(b, {.left = 10, .top = 5, .width = 20, .height = 12, .localBits = 4, .minCodeSize = 4, .colours = 16});
    graphicControl(b, 1, 3);
    frame(b, {.left = 35, .top = 25, .width = 9, .height = 9, .interlaced = true, .colours = 4});
    write(dir, "frames-transparency-disposal", b);

    // One frame lies wholly to the right of the screen, the other wholly below it.
    b = header(10, 10, 1);
    frame(b, {.left = 100, .top = 3, .width = 4, .height = 4, .colours = 2});
    frame(b, {.left = 2, .top = 200, .width = 4, .height = 4, .colours = 2});
    write(dir, "frames-off-screen", b);

    b = header(8, 8, 2);
    frame(b, {.left = 4, .top = 4, .width = 30, .height = 20});
    write(dir, "frame-larger-than-screen", b);

    b = header(16, 16, 0);
    frame(b, {.width = 16, .height = 16, .localBits = 8, .minCodeSize = 8, .colours = 256});
    write(dir, "local-table-only", b);

    b = header(16, 16, 0);
    frame(b, {.width = 16, .height = 16, .minCodeSize = 8, .colours = 256});
    write(dir, "no-table", b);

    b = header(0, 0, 2);
    frame(b, {.width = 8, .height = 8});
    write(dir, "zero-screen", b);

    // Two widths one pixel apart, to exercise both sides of the width limit.
    b = header(6148, 2, 1);
    frame(b, {.width = 6148, .height = 2, .colours = 2});
    write(dir, "widest-frame", b);
    b = header(6149, 1, 1);
    frame(b, {.width = 6149, .height = 1, .colours = 2});
    write(dir, "too-wide-frame", b);

    // Code sizes the decoder refuses, and data that stops early.
    for (int size : {0, 1, 9, 12}) {
        // The file's code size byte keeps the refused value, while the encoder gets 2, since none
        // of the four sizes lies in 2..8.
        b = header(8, 8, 1);
        frame(b, {.width = 8, .height = 8, .minCodeSize = size, .colours = 2},
              encodeLzw(Bytes(64, 1), size >= 2 && size <= 8 ? size : 2));
        write(dir, "code-size-" + std::to_string(size), b);
    }
    b = header(32, 32, 2);
    FrameSpec cut{.width = 32, .height = 32};
    Bytes data = encodeLzw(pattern(cut), 2);
    // The lost half takes the end code and the terminator with it. The trailer is left off below,
    // as its byte would otherwise follow as image data.
    data.resize(data.size() / 2);
    frame(b, cut, data);
    write(dir, "cut-data", b, false);
    b = header(32, 32, 2);
    frame(b, cut, encodeLzw(pattern(cut), 2, false, true));
    write(dir, "no-end-code", b);
    b = header(32, 32, 2);
    frame(b, cut, encodeLzw(Bytes(32 * 8, 1), 2));  // a quarter of the rows
    write(dir, "short-data", b);

    // Every kind of extension before the image.
    b = header(12, 12, 2);
    // Each sub-block's length byte must match what follows: 5 for the comment text, 11 and 3 for
    // the application block, 12 and 2 for the plain text.
    b.insert(b.end(), {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0});
    b.insert(b.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
    b.insert(b.end(), {0x21, 0x01, 12, 0, 0, 0, 0, 12, 0, 12, 0, 8, 8, 1, 0, 2, 'h', 'i', 0});
    // A label that GIF does not define; a reader can pass it only by following the sub-block
    // lengths.
    b.insert(b.end(), {0x21, 0x99, 2, 7, 7, 0});
    frame(b, {.width = 12, .height = 12});
    write(dir, "extensions", b);
    return 0;
}
