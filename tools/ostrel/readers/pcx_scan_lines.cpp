#include "readers/pcx_scan_lines.h"

#include <rastel/rastel.h>
#include <win16/memory.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace ostrel {
namespace {

constexpr std::size_t TgaBufferBytes = 19204;
// The most one call may ask for: the TGA buffer less a final run's overshoot.
constexpr std::size_t MostRequested = TgaBufferBytes - 62;

// The library's byte stream, scan line by scan line. A run that crosses the
// end of a line is written whole into the TGA buffer; its bytes past the
// line start the next one, as the coded data means them.
class CodedStream {
public:
    explicit CodedStream(int fd) : tga_(Win16ResolveHuge(GETMEMADDRTGABUFF(), TgaBufferBytes)) {
        XDISKPARMS(static_cast<std::uint16_t>(fd), 0);
    }

    // Fills `line` with `count` bytes; returns how many the data gave.
    std::size_t fill(std::uint8_t* line, std::size_t count) {
        std::size_t got = std::min(count, carried_.size());
        std::copy_n(carried_.begin(), got, line);
        carried_.erase(carried_.begin(), carried_.begin() + static_cast<std::ptrdiff_t>(got));
        while (got < count && tga_) {
            std::size_t ask = std::min(count - got, MostRequested);
            std::int16_t result = XPCX2RAW(static_cast<std::int16_t>(ask));
            if (result <= 0) break;
            std::size_t written = std::min<std::size_t>(static_cast<std::size_t>(result), TgaBufferBytes);
            std::size_t used = std::min(written, count - got);
            std::memcpy(line + got, tga_, used);
            got += used;
            carried_.assign(tga_ + used, tga_ + written);
        }
        return got;
    }

private:
    const std::uint8_t* tga_;
    std::vector<std::uint8_t> carried_;
};

// The index of pixel x in a line of packed pixels of 1, 2, 4 or 8 bits.
std::uint8_t packedIndex(const std::uint8_t* plane, std::uint32_t x, unsigned bits) {
    if (bits == 8) return plane[x];
    std::uint32_t bit = x * bits;
    unsigned shift = 8 - bits - bit % 8;
    return static_cast<std::uint8_t>((plane[bit / 8] >> shift) & ((1u << bits) - 1));
}

void arrangeLine(const PcxFile& pcx, const std::uint8_t* line, std::uint8_t* row) {
    const std::size_t stride = pcx.bytesPerLine;
    if (pcx.trueColour()) {
        for (std::uint32_t x = 0; x < pcx.width; ++x) {
            row[3 * x] = line[x];
            row[3 * x + 1] = line[stride + x];
            row[3 * x + 2] = line[2 * stride + x];
        }
        return;
    }
    if (pcx.planes == 1) {
        if (pcx.bitsPerPixel == 8) {
            std::memcpy(row, line, pcx.width);
            return;
        }
        for (std::uint32_t x = 0; x < pcx.width; ++x) row[x] = packedIndex(line, x, pcx.bitsPerPixel);
        return;
    }
    // Planes of one bit: plane p gives bit p of the index.
    for (std::uint32_t x = 0; x < pcx.width; ++x) {
        unsigned v = 0;
        for (unsigned p = 0; p < pcx.planes; ++p) v |= unsigned{packedIndex(line + p * stride, x, 1)} << p;
        row[x] = static_cast<std::uint8_t>(v);
    }
}

}  // namespace

std::string decodePcxPixels(int fd, const PcxFile& pcx, PcxPixels& out, bool keepPixels) {
    const std::size_t pixelBytes = pcx.trueColour() ? 3 : 1;
    const std::size_t rowBytes = pixelBytes * pcx.width;
    out.pixels.assign(keepPixels ? rowBytes * pcx.height : 0, 0);
    out.linesDecoded = 0;
    out.codedBytesUsed = 0;
    if (lseek(fd, static_cast<off_t>(PcxHeaderBytes), SEEK_SET) < 0)
        return "cannot position the file on the image data";

    CodedStream stream(fd);
    std::vector<std::uint8_t> line(pcx.lineBytes(), 0);
    for (std::uint32_t y = 0; y < pcx.height; ++y) {
        std::size_t got = stream.fill(line.data(), line.size());
        if (got < line.size()) std::fill(line.begin() + static_cast<std::ptrdiff_t>(got), line.end(), 0);
        if (got > 0 && keepPixels) arrangeLine(pcx, line.data(), out.pixels.data() + rowBytes * y);
        if (got < line.size()) break;
        ++out.linesDecoded;
    }
    std::int32_t used = GETFILELOC();
    out.codedBytesUsed = used > 0 ? static_cast<std::uint64_t>(used) : 0;
    return {};
}

}  // namespace ostrel
