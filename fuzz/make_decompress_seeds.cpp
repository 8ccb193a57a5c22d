// Writes seed inputs for decompress_fuzzer: a parameter prefix followed by
// coded raster data, taken from the frames of real GIF files and from a few
// streams built here (the shapes a decoder must survive).
//
//   make_decompress_seeds OUT_DIR [GIF_FILE ...]
#include "decode_params.h"
#include "lzw_encode.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using fuzz::Bytes;
using fuzz::DecodeParams;
using fuzz::encodeLzw;
using fuzz::rawCodes;

struct Frame {
    std::uint16_t width, height;
    bool interlaced;
    std::uint8_t minCodeSize;
    Bytes data;  // from the first length byte to the end of the file
    int transparent = -1;
};

std::uint16_t word(const Bytes& b, std::size_t at) {
    return at + 1 < b.size() ? static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)) : 0;
}

// Skips sub-blocks from `at`; returns the position after the terminator.
std::size_t skipBlocks(const Bytes& b, std::size_t at) {
    while (at < b.size() && b[at] != 0) at += 1 + b[at];
    return at + 1;
}

// The image frames of a GIF file, each with everything after its code size
// byte (the decoder must stop at the terminator by itself).
std::vector<Frame> framesOf(const Bytes& b) {
    std::vector<Frame> frames;
    if (b.size() < 13) return frames;
    std::size_t at = 13;
    if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
    int transparent = -1;
    while (at < b.size()) {
        const std::uint8_t kind = b[at];
        if (kind == 0x21 && at + 1 < b.size()) {
            if (b[at + 1] == 0xF9 && at + 6 < b.size() && (b[at + 3] & 1)) transparent = b[at + 6];
            at = skipBlocks(b, at + 2);
        } else if (kind == 0x2C && at + 10 < b.size()) {
            Frame f{word(b, at + 5), word(b, at + 7), (b[at + 9] & 0x40) != 0, 0, {}, transparent};
            std::size_t data = at + 10;
            if (b[at + 9] & 0x80) data += 3u << ((b[at + 9] & 7) + 1);
            if (data >= b.size()) break;
            f.minCodeSize = b[data];
            f.data.assign(b.begin() + static_cast<long>(data) + 1, b.end());
            frames.push_back(f);
            at = skipBlocks(b, data + 1);
            transparent = -1;
        } else {
            break;
        }
    }
    return frames;
}

// Ordinary output set-up for an image of the given size at the given depth.
DecodeParams paramsFor(std::uint16_t width, std::uint16_t height, int depth, std::uint32_t seed) {
    DecodeParams p;
    p.lineWidth = static_cast<std::int16_t>(std::min<int>(width, 6148));
    p.imageHeight = static_cast<std::int16_t>(std::min<int>(height, 4095));
    p.colorDepth = static_cast<std::uint16_t>(depth);
    p.displayBits = static_cast<std::int16_t>(depth >= 16 ? 24 : depth == 8 ? 8 : 4);
    p.memBuffMode = 3;
    p.memRows = static_cast<std::int16_t>(std::min<int>(height, 2047));
    p.memRowBytes = static_cast<std::int16_t>(std::min<int>((width + 3) & ~3, 8191));
    p.colourSeed = seed;
    return p;
}

void writeSeed(const std::filesystem::path& dir, const std::string& name, const DecodeParams& p, const Bytes& data) {
    Bytes out(fuzz::kPrefixSize);
    fuzz::writeParams(p, out.data());
    out.insert(out.end(), data.begin(), data.end());
    std::ofstream(dir / (name + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

void seedsFromFile(const std::filesystem::path& dir, const std::filesystem::path& gif) {
    std::ifstream in(gif, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<Frame> frames = framesOf(bytes);
    const std::string stem = gif.stem().string();
    static const int kDepths[] = {24, 8, 4, 5, 3, 16};
    static unsigned turn = 0;
    for (std::size_t i = 0; i < frames.size() && i < 2; ++i) {
        const Frame& f = frames[i];
        const int variants = f.data.size() > 12288 ? 1 : 2;
        for (int variant = 0; variant < variants; ++variant, ++turn) {
            const int depth = kDepths[turn % 6];
            DecodeParams p = paramsFor(f.width, f.height, depth, turn * 0x9E3779B9u);
            p.minCodeSize = f.minCodeSize;
            if (f.interlaced) p.flags |= fuzz::kInterlaced;
            if (f.transparent >= 0 && variant == 1) {
                p.transparentMode = 1;
                p.transparentIndex = static_cast<std::uint8_t>(f.transparent);
            }
            if (depth == 8 && variant == 1) p.flags |= fuzz::kHotSpots;
            if (variant == 1) p.windowKind = static_cast<std::uint8_t>(turn % 4);
            writeSeed(dir, stem + "-f" + std::to_string(i) + "-d" + std::to_string(depth), p, f.data);
        }
    }
}

void builtSeeds(const std::filesystem::path& dir) {
    // The two streams every GIF decoder is checked against.
    writeSeed(dir, "two-lines", paramsFor(2, 2, 8, 1), {0x03, 0x44, 0x02, 0x05, 0x00});
    DecodeParams p = paramsFor(4, 1, 24, 2);
    p.minCodeSize = 2;
    writeSeed(dir, "code-being-defined", p, {0x02, 0x84, 0x51, 0x00});

    // A gradient long enough to cross 12288-byte blocks, plain and interlaced.
    Bytes gradient;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) gradient.push_back(static_cast<std::uint8_t>(((x ^ y) & 0x3F) + (y / 60) * 64));
    p = paramsFor(320, 240, 24, 3);
    writeSeed(dir, "gradient-blocks", p, encodeLzw(gradient, 8));
    p.flags |= fuzz::kInterlaced;
    p.colorDepth = 5;
    p.displayBits = 4;
    writeSeed(dir, "gradient-interlaced-16", p, encodeLzw(gradient, 8));

    // Streams that end without an end code, without a terminator, without
    // a leading clear code.
    Bytes small(64 * 16);
    for (std::size_t i = 0; i < small.size(); ++i) small[i] = static_cast<std::uint8_t>(i % 5);
    p = paramsFor(64, 16, 8, 4);
    p.minCodeSize = 3;
    writeSeed(dir, "no-end-code", p, encodeLzw(small, 3, false, true));
    writeSeed(dir, "no-terminator", p, encodeLzw(small, 3, false, false));
    writeSeed(dir, "no-leading-clear", p, encodeLzw(small, 3, true, true, false));

    // One long run: strings grow to thousands of pixels and the table fills,
    // then codes go on at 12 bits against the full table.
    {
        std::vector<int> codes{4}, widths{3};
        int next = 6, size = 3;
        codes.push_back(0);
        widths.push_back(size);
        for (int i = 0; i < 4200; ++i) {
            const int code = next < 4096 ? next : 4095;
            codes.push_back(code);
            widths.push_back(size);
            if (next < 4096) ++next;
            if (next >= (1 << size) && size < 12) ++size;
        }
        codes.push_back(5);
        widths.push_back(size);
        p = paramsFor(640, 400, 4, 5);
        p.minCodeSize = 2;
        writeSeed(dir, "full-table-chain", p, rawCodes(codes, widths));
    }

    // Line widths and sizes the viewer never sends.
    p = paramsFor(6148, 3, 24, 6);
    writeSeed(dir, "widest-line", p, encodeLzw(Bytes(6148 * 3, 7), 8));
    p.lineWidth = 7000;
    p.lineLengthKind = 3;
    writeSeed(dir, "too-wide-line", p, encodeLzw(Bytes(7000 * 2, 9), 8));
    p = paramsFor(16, 16, 8, 7);
    p.lineWidth = 0;
    writeSeed(dir, "zero-width", p, encodeLzw(Bytes(256, 1), 8));
    p = paramsFor(16, 16, 8, 8);
    p.minCodeSize = 9;
    writeSeed(dir, "code-size-9", p, encodeLzw(Bytes(256, 1), 8));
    p.minCodeSize = 1;
    writeSeed(dir, "code-size-1", p, encodeLzw(Bytes(256, 1), 2));
    p = paramsFor(32, 64, 8, 9);
    p.memRows = 8;
    p.topRow = 4;
    p.originX = 20;
    writeSeed(dir, "image-smaller-than-memory-rows", p, encodeLzw(Bytes(32 * 64, 3), 8));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [GIF_FILE ...]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    builtSeeds(dir);
    for (int i = 2; i < argc; ++i) seedsFromFile(dir, argv[i]);
    return 0;
}
