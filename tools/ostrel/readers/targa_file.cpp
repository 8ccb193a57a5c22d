/*
 * Decodes Targa files in two stages. decodeTarga checks the header, reads the colour map, expands
 * the pixel data and puts the rows in one fixed order, bottom row first and left to right.
 * parseTarga hands that out for true-colour files, while readTarga converts any type to a
 * RasterImage with the top row first. Bad headers are errors with no image, but pixel data that
 * ends early still gives an image with its damage noted. pixelsGiven carries how far the data
 * reached from the first stage to the second.
 */
#include "readers/targa_file.h"

#include "readers/little_endian.h"

#include <algorithm>
#include <cstring>

namespace ostrel {
namespace {

constexpr std::size_t HeaderBytes = 18;
// RunLength is a bit added to a base type: 1, 2 and 3 become 9, 10 and 11 when the pixels are
// run-length coded.
constexpr std::uint8_t ColourMapped = 1, TrueColour = 2, RunLength = 8;  // grey is 3

// The fields of the 18-byte header.
struct Header {
    std::uint8_t idLength = 0, mapType = 0, type = 0;
    std::uint16_t mapFirst = 0, mapLength = 0;
    std::uint8_t mapEntryBits = 0;
    std::uint16_t width = 0, height = 0;
    std::uint8_t depth = 0, descriptor = 0;

    // The span must hold at least HeaderBytes bytes, which callers check first, as nothing is
    // checked here. Words are stored low byte first; bytes 8 to 11 are not used.
    explicit Header(std::span<const std::uint8_t> b)
        : idLength(b[0]),
          mapType(b[1]),
          type(b[2]),
          mapFirst(littleWord(b, 3)),
          mapLength(littleWord(b, 5)),
          mapEntryBits(b[7]),
          width(littleWord(b, 12)),
          height(littleWord(b, 14)),
          depth(b[16]),
          descriptor(b[17]) {}
    // Drops the run-length bit, so type 10 gives 2 and type 11 gives 3. A number outside the known
    // types can give 0, so knownType is asked separately.
    int baseType() const { return type & ~RunLength; }
};

bool knownType(std::uint8_t type) {
    return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
}

bool mapEntryBitsKnown(std::uint8_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// The pixel depths each kind of image takes.
bool depthFits(const Header& h) {
    // The default case stands for grey. That holds because headerProblem has already turned away
    // unknown types.
    switch (h.baseType()) {
        case ColourMapped: return h.depth == 8 || h.depth == 16;
        case TrueColour: return h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
        default: return h.depth == 8 || h.depth == 16;
    }
}

// Why the header cannot be read, naming the first field that fails.
std::string headerProblem(const Header& h) {
    // The order counts: the later tests use baseType and the map fields, which mean something only
    // once the map type and image type are known to be good. An empty string means that no problem
    // was found.
    if (h.mapType > 1) return "not a Targa file: colour map type " + std::to_string(h.mapType);
    if (!knownType(h.type))
        return "Targa image type " + std::to_string(h.type) + " is not supported (types 1, 2, 3, 9, 10 and 11)";
    if (h.baseType() == ColourMapped && (h.mapType != 1 || h.mapLength == 0))
        return "colour-mapped Targa file without a colour map";
    // This applies to true-colour and grey files as well. They may carry a map that is not used,
    // but its entry size is needed to find where the pixels start.
    if (h.mapType == 1 && !mapEntryBitsKnown(h.mapEntryBits))
        return "Targa colour map entries of " + std::to_string(h.mapEntryBits) +
               " bits are not supported (15, 16, 24 or 32)";
    if (!depthFits(h))
        return "Targa pixels of " + std::to_string(h.depth) + " bits are not supported for image type " +
               std::to_string(h.type);
    if (h.descriptor & 0xC0) return "interleaved Targa files are not supported";
    return {};
}

// A 15- or 16-bit colour: 5-5-5, bit 15 unused, levels v × 255 / 31.
RgbaColour fromWord(std::uint16_t w) {
    // The shifts leave higher bits in place and the mask removes them. Level 31 gives 255 and
    // level 16 gives 4080 / 31 = 131, so the word 0x7C00 is full red.
    auto level = [](unsigned v) { return static_cast<std::uint8_t>((v & 31) * 255 / 31); };
    return RgbaColour{level(w >> 10), level(w >> 5), level(w), 255};
}

// A stored pixel or map entry of `bytes` bytes as a colour.
RgbaColour fromStored(const std::uint8_t* p, std::uint32_t bytes, bool alpha) {
    // `bytes` must be 2, 3 or 4: anything but 2 reads three bytes or more. Words are low byte
    // first, so 0x00 0x7C is 0x7C00; longer pixels are stored blue, green, red. Without a used
    // alpha byte the colour is opaque.
    if (bytes == 2) return fromWord(static_cast<std::uint16_t>(p[0] | p[1] << 8));
    return RgbaColour{p[2], p[1], p[0], bytes == 4 && alpha ? p[3] : std::uint8_t{255}};
}

// Expands run-length packets: a header byte whose top bit marks a run of
// one pixel repeated, else a literal of that many pixels; (low 7 bits) + 1
// pixels either way. Packets may run on across rows. Returns the bytes
// given.
std::size_t expandRuns(std::span<const std::uint8_t> data, std::uint32_t pixelBytes, std::vector<std::uint8_t>& out,
                       std::string& damage) {
    // `in` counts bytes read and `done` bytes written. The size of `out` must be a multiple of
    // pixelBytes; `done` then stays one too, and there is room for at least one pixel on each turn
    // of the loop.
    std::size_t in = 0, done = 0;
    const std::size_t total = out.size();
    while (done < total) {
        if (in >= data.size()) {
            damage = "image data is truncated";
            return done;
        }
        const std::uint8_t head = data[in++];
        const std::size_t count = std::size_t{head & 0x7Fu} + 1;
        const std::size_t room = (total - done) / pixelBytes;
        // Limits the packet to the pixels still missing. With 2 pixels left, a header of 0x84 asks
        // for (4 + 1) = 5, so n is 2 and the excess is noted as damage below.
        const std::size_t n = std::min(count, room);
        if (head & 0x80) {
            // A run needs its one pixel whole; part of a pixel at the end of the data is not used.
            if (data.size() - in < pixelBytes) {
                damage = "image data is truncated";
                return done;
            }
            for (std::size_t k = 0; k < n; ++k) std::memcpy(&out[done + k * pixelBytes], &data[in], pixelBytes);
            in += pixelBytes;
        } else {
            // Whole pixels only. A literal of 5 pixels with 3 left in the data copies those 3 and
            // returns a count that includes them, so the good start of a cut packet is kept.
            const std::size_t available = (data.size() - in) / pixelBytes;
            const std::size_t take = std::min(n, available);
            // The test for 0 also keeps &data[in] from being formed when `in` is at the end of the
            // data.
            if (take > 0) std::memcpy(&out[done], &data[in], take * pixelBytes);
            in += take * pixelBytes;
            if (take < n) {
                damage = "image data is truncated";
                return done + take * pixelBytes;
            }
        }
        done += n * pixelBytes;
        // No break is needed: n is less than count only when the packet filled the remaining room,
        // so `done` now equals `total` and the loop ends.
        if (n < count) damage = "image data is damaged: a run goes on past the last pixel";
    }
    return done;
}

// Every type, pixels as stored.
TargaParseResult decodeTarga(std::span<const std::uint8_t> bytes) {
    TargaParseResult result;
    // Must come before the Header is built, which reads all 18 bytes unchecked.
    if (bytes.size() < HeaderBytes) {
        result.error = "not a Targa file: shorter than its 18-byte header";
        return result;
    }
    const Header h(bytes);
    if (std::string problem = headerProblem(h); !problem.empty()) {
        result.error = problem;
        return result;
    }
    // Asked before anything is allocated, since width and height come straight from the file and
    // decide the size of the buffers below.
    if (std::string problem = rasterSizeProblem(h.width, h.height); !problem.empty()) {
        result.error = problem;
        return result;
    }

    TargaImage image;
    image.width = h.width;
    image.height = h.height;
    image.imageType = h.type;
    image.depth = h.depth;
    // 15-bit pixels take up a 16-bit word each. Without this, bytesPerPixel would give 15 / 8 = 1
    // and every row would be read at half its length.
    image.bitsPerPixel = h.depth == 15 ? 16 : h.depth;
    image.alphaBits = h.descriptor & 0x0F;
    image.runLength = (h.type & RunLength) != 0;
    image.topDown = h.descriptor & 0x20;
    image.rightToLeft = h.descriptor & 0x10;
    image.mapFirst = h.mapFirst;

    // The image ID, then the colour map (read for colour-mapped images,
    // skipped otherwise).
    const std::size_t mapAt = HeaderBytes + h.idLength;
    // Rounds up to whole bytes, so entries of 15 bits take (15 + 7) / 8 = 2. With map type 0 this
    // is 0, and a stray map length then moves nothing.
    const std::uint32_t entryBytes = h.mapType ? (h.mapEntryBits + 7u) / 8u : 0;
    const std::size_t mapBytes = std::size_t{h.mapLength} * entryBytes;
    if (image.colourMapped()) {
        // A cut map is an error, not damage, because the indices have no colours without it. Other
        // types only skip the map; if the file ends inside it, the data span below is empty and
        // every pixel counts as missing.
        if (bytes.size() < mapAt + mapBytes) {
            result.error = "Targa file is cut short in its colour map";
            return result;
        }
        for (std::size_t k = 0; k < h.mapLength; ++k)
            image.colourMap.push_back(fromStored(&bytes[mapAt + k * entryBytes], entryBytes, true));
    }
    const std::size_t dataStart = mapAt + mapBytes;

    const std::uint32_t pixelBytes = image.bytesPerPixel();
    const std::size_t rowBytes = std::size_t{h.width} * pixelBytes;
    // Zero-filled, so pixels the data never reaches have a fixed value.
    std::vector<std::uint8_t> stored(rowBytes * h.height, 0);
    const std::span<const std::uint8_t> data = dataStart < bytes.size() ? bytes.subspan(dataStart)
                                                                        : std::span<const std::uint8_t>{};
    std::size_t given = 0;
    if (image.runLength) {
        given = expandRuns(data, pixelBytes, stored, image.damage);
    } else {
        // Bytes after the last pixel are ignored without a note, so whatever follows the pixel
        // data does no harm.
        given = std::min(stored.size(), data.size());
        if (given > 0) std::memcpy(stored.data(), data.data(), given);
        if (given < stored.size()) image.damage = "image data is truncated";
    }
    // The division drops a last pixel that is only partly there: 10 bytes at 3 bytes a pixel count
    // as 3 pixels.
    image.pixelsGiven = given / pixelBytes;

    // Into bottom-up rows, left to right.
    image.pixels.resize(stored.size());
    for (std::uint32_t r = 0; r < h.height; ++r) {
        // `r` counts rows from the bottom. In a top-down file of 4 rows, r = 0 takes stored row 3;
        // in a bottom-up file the rows already match.
        const std::uint8_t* from = stored.data() + rowBytes * (image.topDown ? h.height - 1 - r : r);
        std::uint8_t* to = image.pixels.data() + rowBytes * r;
        if (!image.rightToLeft) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (std::uint32_t x = 0; x < h.width; ++x)
            std::memcpy(to + std::size_t{x} * pixelBytes, from + std::size_t{h.width - 1 - x} * pixelBytes, pixelBytes);
    }
    result.image = std::move(image);
    return result;
}

// Whether stored pixel (x, r from the bottom) came from the file.
bool given(const TargaImage& image, std::uint32_t x, std::uint32_t r) {
    // Undoes the reordering of decodeTarga, since pixelsGiven counts in storage order. In a
    // top-down image 10 wide and 4 high, x = 3 in r = 3 is stored row 0, pixel 3, which is given
    // when pixelsGiven is at least 4.
    const std::uint32_t storedRow = image.topDown ? image.height - 1 - r : r;
    const std::uint32_t storedX = image.rightToLeft ? image.width - 1 - x : x;
    return std::size_t{storedRow} * image.width + storedX < image.pixelsGiven;
}

std::string kindName(const TargaImage& image) {
    if (image.colourMapped()) return "colour-mapped";
    if (image.grey()) return "grey";
    return "true-colour";
}

}  // namespace

bool looksLikeTarga(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= HeaderBytes && bytes[1] <= 1 && knownType(bytes[2]);
}

bool targaHeaderIsStrict(std::span<const std::uint8_t> bytes) {
    if (!looksLikeTarga(bytes)) return false;
    const Header h(bytes);
    if (!headerProblem(h).empty() || h.width == 0 || h.height == 0) return false;
    // Without a map, its length must be 0.
    if (h.mapType == 0 && h.mapLength != 0) return false;
    // The map's bytes count here even when the image type does not use them. The largest possible
    // sum is 18 + 255 + 65535 × 4, far too small to overflow.
    const std::size_t mapBytes = h.mapType ? std::size_t{h.mapLength} * ((h.mapEntryBits + 7u) / 8u) : 0;
    return HeaderBytes + h.idLength + mapBytes <= bytes.size();
}

TargaParseResult parseTarga(std::span<const std::uint8_t> bytes) {
    // Refuses the types that decodeTarga would accept but the caller cannot use. Short files and
    // unknown map types fall through on purpose, so that decodeTarga says they are not Targa
    // files.
    if (bytes.size() >= HeaderBytes) {
        const Header h(bytes);
        if (h.mapType <= 1 && h.baseType() != TrueColour) {
            TargaParseResult refused;
            refused.error = "Targa image type " + std::to_string(h.type) +
                            " is not supported (true-colour images only: types 2 and 10)";
            return refused;
        }
        if (h.mapType <= 1 && h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32) {
            TargaParseResult refused;
            refused.error = "Targa pixels of " + std::to_string(h.depth) + " bits are not supported (15, 16, 24 or 32)";
            return refused;
        }
    }
    return decodeTarga(bytes);
}

RasterReadResult readTarga(std::span<const std::uint8_t> bytes) {
    RasterReadResult result;
    TargaParseResult parsed = decodeTarga(bytes);
    if (!parsed.image) {
        result.error = parsed.error;
        return result;
    }
    const TargaImage& t = *parsed.image;
    RasterImage image = blankRaster(t.width, t.height);
    image.damage = t.damage;
    const std::uint32_t pixelBytes = t.bytesPerPixel();
    // Colour-mapped pixels of 8 bits, and 8-bit grey, keep their indices:
    // index v shows map entry v - mapFirst (black outside the map).
    const bool indexed = (t.colourMapped() && t.bitsPerPixel == 8) || (t.grey() && t.bitsPerPixel == 8);
    if (indexed) {
        // All 256 values get an entry, so any byte in the pixel data can be looked up. With
        // mapFirst 16 and 4 map entries, value 17 shows entry 1 while 3 and 20 are black.
        for (unsigned v = 0; v < 256; ++v) {
            const auto level = static_cast<std::uint8_t>(v);
            if (t.grey())
                image.colourTable.push_back(RgbaColour{level, level, level, 255});
            else if (v >= t.mapFirst && v - t.mapFirst < t.colourMap.size())
                image.colourTable.push_back(t.colourMap[v - t.mapFirst]);
            else
                image.colourTable.push_back(RgbaColour{0, 0, 0, 255});
        }
        image.indices.assign(std::size_t{t.width} * t.height, 0);
    }
    // With no attribute bits in the descriptor, a fourth byte (or the high byte of 16-bit grey) is
    // not taken as alpha, and the pixels are opaque.
    const bool alpha = t.alphaBits > 0;
    for (std::uint32_t r = 0; r < t.height; ++r) {
        const std::uint8_t* in = t.row(r);
        // Rows of t count from the bottom, those of the picture from the top: with 4 rows, r = 0
        // goes to picture row 3.
        const std::size_t pixel0 = std::size_t{t.height - 1 - r} * t.width;
        for (std::uint32_t x = 0; x < t.width; ++x) {
            // Skipped pixels stay as blankRaster made them, so missing data is not mistaken for
            // black or for index 0 read from the file.
            if (!given(t, x, r)) continue;
            const std::uint8_t* p = in + std::size_t{x} * pixelBytes;
            if (indexed) {
                putIndex(image, pixel0 + x, p[0]);
                continue;
            }
            RgbaColour c;
            if (t.colourMapped()) {
                const unsigned v = p[0] | p[1] << 8;
                // A 16-bit index outside the map leaves c at its default colour. The first
                // comparison must hold before the subtraction, which is unsigned and would wrap.
                if (v >= t.mapFirst && v - t.mapFirst < t.colourMap.size()) c = t.colourMap[v - t.mapFirst];
            } else if (t.grey()) {
                c = RgbaColour{p[0], p[0], p[0], alpha ? p[1] : std::uint8_t{255}};
            } else {
                c = fromStored(p, pixelBytes, alpha);
            }
            std::uint8_t* to = &image.rgba[4 * (pixel0 + x)];
            to[0] = c.red;
            to[1] = c.green;
            to[2] = c.blue;
            to[3] = c.alpha;
        }
    }
    // Passes the number of indices the file can mean: all 256 for grey, or the end of the map,
    // such as 16 + 4 = 20 for 4 entries that start at 16.
    if (indexed) trimColourTable(image, t.grey() ? 256 : std::size_t{t.mapFirst} + t.colourMap.size());
    noteAlpha(image);
    image.description = "Targa, " + kindName(t) + ", " + std::to_string(t.depth) + " bits a pixel" +
                        (t.colourMapped() ? ", colour map of " + std::to_string(t.colourMap.size()) + " entries" : "") +
                        (t.runLength ? ", run-length" : ", uncompressed") + (t.topDown ? ", top-down" : ", bottom-up");
    result.image = std::move(image);
    return result;
}

}  // namespace ostrel
