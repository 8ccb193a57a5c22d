/*
 * Reads a PCX header and works out which bytes after it are coded pixels and which are a palette,
 * without decoding the pixels. parsePcx checks the first byte and the length before it touches the
 * fields, then the fields, and last the tail of the file. pcxColours later chooses a colour table
 * from what was stored, and cutPaletteBytes uses the kept tail to recognise a palette that was cut
 * short.
 */
#include "readers/pcx_file.h"

#include <algorithm>

namespace ostrel {
namespace {

constexpr std::uint8_t Manufacturer = 0x0A;
constexpr std::uint8_t RunLengthEncoding = 1;
constexpr std::uint8_t PaletteMark = 0x0C;

std::uint16_t word(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

bool knownVersion(std::uint8_t v) { return v == 0 || v == 2 || v == 3 || v == 4 || v == 5; }

// One to four planes of one bit (2 to 16 colours), one plane of 2, 4 or 8
// bits, or three planes of 8 bits (red, green, blue).
bool supportedFormat(std::uint8_t bits, std::uint8_t planes) {
    if (bits == 1) return planes >= 1 && planes <= 4;
    if (bits == 2 || bits == 4) return planes == 1;
    if (bits == 8) return planes == 1 || planes == 3;
    return false;
}

PcxParseResult failure(std::string text) {
    PcxParseResult r;
    r.error = std::move(text);
    return r;
}

}  // namespace

bool looksLikePcx(std::span<const std::uint8_t> bytes) { return !bytes.empty() && bytes[0] == Manufacturer; }

// Makes the same version, encoding, format and window tests as parsePcx, which must stay in step.
// Bytes per line are not tested, so true does not promise that parsePcx succeeds.
bool pcxHeaderIsSound(std::span<const std::uint8_t> bytes) {
    if (!looksLikePcx(bytes) || bytes.size() < PcxHeaderBytes) return false;
    return knownVersion(bytes[1]) && bytes[2] == RunLengthEncoding && supportedFormat(bytes[3], bytes[65]) &&
           word(bytes, 8) >= word(bytes, 4) && word(bytes, 10) >= word(bytes, 6);
}

PcxParseResult parsePcx(std::span<const std::uint8_t> bytes) {
    if (!looksLikePcx(bytes)) return failure("not a PCX file");
    if (bytes.size() < PcxHeaderBytes)
        return failure("file too short for a PCX header: " + std::to_string(bytes.size()) + " of " +
                       std::to_string(PcxHeaderBytes) + " bytes");
    PcxFile p;
    p.version = bytes[1];
    p.encoding = bytes[2];
    p.bitsPerPixel = bytes[3];
    p.xMin = word(bytes, 4);
    p.yMin = word(bytes, 6);
    p.xMax = word(bytes, 8);
    p.yMax = word(bytes, 10);
    p.hDpi = word(bytes, 12);
    p.vDpi = word(bytes, 14);
    // Sixteen colours of three bytes each, at offsets 16 to 63.
    for (std::size_t i = 0; i < 16; ++i) p.headerPalette[i] = {bytes[16 + 3 * i], bytes[17 + 3 * i], bytes[18 + 3 * i]};
    p.planes = bytes[65];
    p.bytesPerLine = word(bytes, 66);
    p.paletteInfo = word(bytes, 68);

    if (!knownVersion(p.version)) return failure("unknown PCX version " + std::to_string(p.version));
    if (p.encoding != RunLengthEncoding)
        return failure("PCX encoding " + std::to_string(p.encoding) + " is not run-length coding");
    if (!supportedFormat(p.bitsPerPixel, p.planes))
        return failure("unsupported PCX pixel format: " + std::to_string(p.bitsPerPixel) + " bits per pixel in " +
                       std::to_string(p.planes) + (p.planes == 1 ? " plane" : " planes"));
    if (p.xMax < p.xMin || p.yMax < p.yMin)
        return failure("bad PCX window: columns " + std::to_string(p.xMin) + " to " + std::to_string(p.xMax) +
                       ", rows " + std::to_string(p.yMin) + " to " + std::to_string(p.yMax));
    // Both ends of the window are included, so columns 0 to 319 are 320 wide. Widening to 32 bits
    // first lets 0 to 65535 give 65536 instead of wrapping to 0.
    p.width = std::uint32_t{p.xMax} - p.xMin + 1;
    p.height = std::uint32_t{p.yMax} - p.yMin + 1;
    // The bytes one plane's row needs, rounded up: 10 pixels of 1 bit need (10 + 7) / 8 = 2. A
    // larger bytes-per-line value is accepted as padding.
    std::uint64_t needed = (std::uint64_t{p.width} * p.bitsPerPixel + 7) / 8;
    if (p.bytesPerLine < needed)
        return failure("PCX bytes per line (" + std::to_string(p.bytesPerLine) + ") too few for " +
                       std::to_string(p.width) + " pixels of " + std::to_string(p.bitsPerPixel) +
                       (p.bitsPerPixel == 1 ? " bit" : " bits"));

    std::size_t end = bytes.size();
    // The size test keeps the palette from overlapping the header. The mark is the first byte of
    // the palette block, and the colours start one byte after it.
    if (!p.trueColour() && p.indexBits() == 8 && end >= PcxHeaderBytes + PcxPaletteBytes &&
        bytes[end - PcxPaletteBytes] == PaletteMark) {
        ColourTable table(256);
        const std::uint8_t* c = bytes.data() + end - PcxPaletteBytes + 1;
        for (std::size_t i = 0; i < 256; ++i) table[i] = {c[3 * i], c[3 * i + 1], c[3 * i + 2]};
        p.extendedPalette = std::move(table);
        end -= PcxPaletteBytes;
    } else if (!p.trueColour() && p.indexBits() == 8) {
        // A cut palette is at least one byte shorter than a whole one, so this much of the tail is
        // enough to find it. The other bound keeps header bytes out.
        const std::size_t keep = std::min<std::size_t>(end - PcxHeaderBytes, PcxPaletteBytes - 1);
        p.tailWithoutPalette.assign(bytes.end() - static_cast<std::ptrdiff_t>(keep), bytes.end());
    }
    // A palette that was found is left out of the length; a kept tail is still counted in it.
    p.dataLength = end - PcxHeaderBytes;

    PcxParseResult r;
    r.file = std::move(p);
    return r;
}

// With a data length of 1000 and 900 bytes used, the rest is 100; if the byte 100 from the end is
// the mark, the result is 99 colour bytes. Formats for which no tail was kept give none.
std::optional<std::uint64_t> cutPaletteBytes(const PcxFile& pcx, std::uint64_t codedBytesUsed) {
    if (pcx.extendedPalette || codedBytesUsed >= pcx.dataLength) return std::nullopt;
    const std::uint64_t rest = pcx.dataLength - codedBytesUsed;
    const std::vector<std::uint8_t>& tail = pcx.tailWithoutPalette;
    if (rest > tail.size() || tail[tail.size() - rest] != PaletteMark) return std::nullopt;
    return rest - 1;
}

ColourTable pcxColours(const PcxFile& pcx) {
    if (pcx.trueColour()) return {};
    // One-bit pictures in a single plane are plain black and white, whatever the header palette
    // says.
    if (pcx.indexBits() == 1 && pcx.planes == 1) return {{0, 0, 0}, {255, 255, 255}};
    if (pcx.indexBits() <= 4) {
        // Only the colours an index can reach are taken: 2 bits give the first 4 entries, 4 bits
        // all 16.
        ColourTable table(pcx.headerPalette.begin(), pcx.headerPalette.begin() + (1u << pcx.indexBits()));
        return table;
    }
    if (pcx.extendedPalette) return *pcx.extendedPalette;
    // Reached for 8-bit indices without a whole palette, including one that was cut short.
    ColourTable grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)};
    return grey;
}

}  // namespace ostrel
