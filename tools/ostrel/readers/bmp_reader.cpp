/*
 * Decodes a BMP file held in memory into a RasterImage. readBmp checks the signature, has
 * readHeader fill a Header from whichever layout the file uses, and tests the size before
 * blankRaster makes the image. It then reads the colour table and passes the pixel data to one of
 * two row decoders, both of which count rows in file order and place them through imageRow. A bad
 * header ends in an error without an image, while missing table entries or pixels only set
 * `damage`, so that what was decoded is kept.
 */
#include "readers/bmp_reader.h"

#include "readers/little_endian.h"

#include <algorithm>
#include <bit>

namespace ostrel {
namespace {

constexpr std::size_t FileHeaderBytes = 14;
constexpr std::uint32_t CoreHeaderBytes = 12, InfoHeaderBytes = 40;
constexpr std::uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiJpeg = 4, BiPng = 5, BiAlphaBitfields = 6;

// One channel of a direct-colour pixel: where its bits are and how many
// levels they hold, scaled to 0-255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t top = 0;  // the largest value, mask >> shift

    // The lowest set bit gives the shift: mask 0x03E0 has shift 5 and top 31. A zero mask must
    // return early, because countr_zero would give 32 and shifting a 32-bit value that far is
    // undefined.
    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        top = m >> shift;
    }
    // Scales linearly and rounds down: under mask 0x7C00 the pixel 0x4000 holds 16, and 16 * 255 /
    // 31 gives 131. A channel without a mask has top 0 and gives `absent`, which also avoids
    // dividing by zero.
    std::uint8_t level(std::uint32_t pixel, std::uint8_t absent) const {
        if (top == 0) return absent;
        return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / top);
    }
};

struct Header {
    std::uint32_t size = 0;
    // Wide enough for the core header's unsigned words and the other headers' signed longs, and
    // for negating a height of -2147483648.
    std::int64_t width = 0, height = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t coloursUsed = 0;
    std::uint32_t masks[4] = {};  // red, green, blue, alpha
    bool haveMasks = false;
    std::size_t tableAt = 0;       // where the colour table starts
    std::uint32_t entryBytes = 4;  // 3 for the core header
};

std::string headerName(std::uint32_t size) {
    switch (size) {
        case CoreHeaderBytes: return "OS/2 header";
        case InfoHeaderBytes: return "Windows 3 header";
        case 108: return "V4 header";
        case 124: return "V5 header";
        default: return std::to_string(size) + "-byte header";
    }
}

std::string compressionName(std::uint32_t compression) {
    switch (compression) {
        case BiRle8: return "RLE8";
        case BiRle4: return "RLE4";
        case BiBitfields:
        case BiAlphaBitfields: return "bit fields";
        default: return "uncompressed";
    }
}

// The header, or why the file cannot be read.
std::string readHeader(std::span<const std::uint8_t> b, Header& h) {
    if (b.size() < FileHeaderBytes + 4) return "not a BMP file: shorter than its headers";
    h.size = littleLong(b, FileHeaderBytes);
    if (h.size != CoreHeaderBytes && h.size < InfoHeaderBytes)
        return "BMP info header of " + std::to_string(h.size) + " bytes is not supported (12, 40, 108 or 124)";
    if (h.size == 64) return "OS/2 2.x bitmaps are not supported";
    // No header field past its byte 56 is read, so a longer header need only be present that far.
    // With a 40-byte header the file must hold at least 54 bytes.
    if (b.size() - FileHeaderBytes < std::min<std::uint32_t>(h.size, 56))
        return "BMP file is cut short in its info header";
    const std::size_t at = FileHeaderBytes;
    if (h.size == CoreHeaderBytes) {
        // The core header has no compression or colour count, so those fields keep their defaults:
        // uncompressed, and a full colour table.
        h.width = littleWord(b, at + 4);
        h.height = littleWord(b, at + 6);
        h.bits = littleWord(b, at + 10);
        h.entryBytes = 3;
        h.tableAt = at + CoreHeaderBytes;
    } else {
        // The casts keep the sign: a negative height means that the top row is stored first, and a
        // negative width is refused below.
        h.width = static_cast<std::int32_t>(littleLong(b, at + 4));
        h.height = static_cast<std::int32_t>(littleLong(b, at + 8));
        h.bits = littleWord(b, at + 14);
        h.compression = littleLong(b, at + 16);
        h.coloursUsed = littleLong(b, at + 32);
        h.tableAt = at + h.size;
        if (h.compression == BiBitfields || h.compression == BiAlphaBitfields) {
            // Masks inside a longer header, or after the Windows 3 one.
            const std::size_t count = h.compression == BiAlphaBitfields || h.size >= 56 ? 4 : 3;
            const std::size_t from = h.size >= 52 ? at + InfoHeaderBytes : h.tableAt;
            // Masks after a 40-byte header lie beyond what the earlier length test covered. Three
            // of them take up bytes 54 to 65, and tableAt then moves from 54 to 66.
            if (b.size() < from + 4 * count) return "BMP file is cut short in its bit masks";
            for (std::size_t k = 0; k < count; ++k) h.masks[k] = littleLong(b, from + 4 * k);
            if (h.size == InfoHeaderBytes) h.tableAt += 4 * count;
            h.haveMasks = true;
        }
    }
    if (h.compression == BiJpeg || h.compression == BiPng)
        return std::string("BMP files holding a ") + (h.compression == BiJpeg ? "JPEG" : "PNG") +
               " image are not supported";
    if (h.compression > BiAlphaBitfields)
        return "BMP compression " + std::to_string(h.compression) + " is not supported";
    const bool knownDepth = h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    if (!knownDepth)
        return "BMP pixels of " + std::to_string(h.bits) + " bits are not supported (1, 4, 8, 16, 24 or 32)";
    // The decoders rely on this: readRunLengthRows chooses between half bytes and bytes by the
    // compression alone, and readPlainRows uses the masks only at 16 and 32 bits.
    if ((h.compression == BiRle8 && h.bits != 8) || (h.compression == BiRle4 && h.bits != 4) ||
        (h.haveMasks && h.bits != 16 && h.bits != 32))
        return compressionName(h.compression) + " does not go with " + std::to_string(h.bits) + " bits a pixel";
    if (h.width < 0) return "BMP width is negative: " + std::to_string(h.width);
    return {};
}

// Where stored row `r` (in file order) lands, counted from the top.
std::uint32_t imageRow(const Header& h, std::uint32_t height, std::uint32_t r) {
    // `r` must be below `height`, or the unsigned subtraction wraps. Of five bottom-up rows,
    // stored row 0 lands in image row 4.
    return h.height < 0 ? r : height - 1 - r;
}

void readPlainRows(std::span<const std::uint8_t> data, const Header& h, RasterImage& image) {
    const std::uint32_t width = image.width, height = image.height;
    // Rows are padded to four bytes: three 24-bit pixels are 72 bits, and (72 + 31) / 32 * 4 gives
    // 12 bytes.
    const std::size_t rowBytes = (std::size_t{width} * h.bits + 31) / 32 * 4;
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    const bool indexed = h.bits <= 8;
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::size_t from = std::size_t{r} * rowBytes;
        // Stops before subspan is given an offset past the end of the data.
        if (from >= data.size()) break;
        const std::span<const std::uint8_t> row = data.subspan(from, std::min(rowBytes, data.size() - from));
        const std::size_t pixel0 = std::size_t{imageRow(h, height, r)} * width;
        // Pixels whose bytes are all present.
        const std::size_t whole = std::min<std::size_t>(width, row.size() * 8 / h.bits);
        for (std::size_t x = 0; x < whole; ++x) {
            std::uint8_t* to = &image.rgba[4 * (pixel0 + x)];
            if (indexed) {
                // The leftmost pixel sits in the highest bits. At 4 bits a pixel, x = 0 gives
                // shift 4 and x = 1 gives shift 0, both from byte 0.
                const std::size_t bit = x * h.bits;
                const unsigned shift = 8 - h.bits - bit % 8;
                const auto index = static_cast<std::uint8_t>((row[bit / 8] >> shift) & ((1u << h.bits) - 1));
                putIndex(image, pixel0 + x, index);
            } else if (h.bits == 24) {
                to[0] = row[3 * x + 2];
                to[1] = row[3 * x + 1];
                to[2] = row[3 * x];
                to[3] = 255;
            } else {
                const std::uint32_t v = h.bits == 16 ? littleWord(row, 2 * x) : littleLong(row, 4 * x);
                to[0] = red.level(v, 0);
                to[1] = green.level(v, 0);
                to[2] = blue.level(v, 0);
                // Without an alpha mask the pixel is opaque.
                to[3] = alpha.level(v, 255);
            }
        }
        if (whole < width) break;
    }
    // The last row's padding may be left out.
    const std::size_t needed = rowBytes * (height - 1) + (std::size_t{width} * h.bits + 7) / 8;
    // Two rows of three 24-bit pixels need 12 + 9 = 21 bytes, so a file that lacks only the last
    // three padding bytes is not marked as damaged.
    if (data.size() < needed) image.damage = "pixel data is truncated";
}

// RLE8 and RLE4: runs of one index (RLE4: two alternating), literal runs
// padded to a 16-bit boundary, and the escapes for end of line, end of
// bitmap and a move right and up.
void readRunLengthRows(std::span<const std::uint8_t> data, const Header& h, RasterImage& image) {
    const std::uint32_t width = image.width, height = image.height;
    const bool four = h.compression == BiRle4;
    std::uint32_t x = 0, r = 0;  // r counts stored rows
    std::size_t in = 0;
    bool pastEnd = false;
    // Encoders pad runs of odd-width rows to whole words: what a run puts
    // past its row's end is dropped.
    auto put = [&](std::uint8_t index) {
        // A full row does not run on into the next one; only the end-of-line and move escapes
        // change `r`.
        if (x >= width) return;
        putIndex(image, std::size_t{imageRow(h, height, r)} * width + x, index);
        ++x;
    };
    // Each round uses up at least two bytes or leaves the loop, so it ends on any input. `in`
    // never passes data.size(), which keeps the unsigned subtractions below from wrapping.
    while (r < height) {
        if (data.size() - in < 2) {
            // Every pixel was given, only the closing escape is missing.
            if (!(r + 1 == height && x >= width)) image.damage = "pixel data is truncated";
            break;
        }
        const std::uint8_t count = data[in], value = data[in + 1];
        in += 2;
        if (count > 0) {
            // For RLE4 a count of 3 with value 0x5A puts 5, 10, 5.
            for (unsigned k = 0; k < count; ++k)
                put(four ? static_cast<std::uint8_t>(k % 2 == 0 ? value >> 4 : value & 15) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++r;
        } else if (value == 1) {  // end of bitmap
            // Ending before the last row is not damage; the rows not reached stay as blankRaster
            // made them.
            break;
        } else if (value == 2) {  // move right and up
            if (data.size() - in < 2) {
                image.damage = "pixel data is truncated";
                break;
            }
            // Both offsets are unsigned, so a move never goes back. One that ends exactly at the
            // row's end is allowed. Past that, x is held at the width and decoding goes on with
            // the row's pixels dropped, but a move beyond the last row ends it.
            const std::uint64_t nx = std::uint64_t{x} + data[in], nr = std::uint64_t{r} + data[in + 1];
            in += 2;
            if (nx > width || nr >= height) {
                pastEnd = true;
                if (nr >= height) break;
            }
            x = static_cast<std::uint32_t>(std::min<std::uint64_t>(nx, width));
            r = static_cast<std::uint32_t>(nr);
        } else {  // a literal run of `value` indices
            // Five RLE4 indices take 3 bytes, padded to 4.
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            // A literal run cut short still gives the indices whose bytes are present before it is
            // reported. If only the padding byte is missing, that is no damage here.
            const std::size_t have = std::min(bytes, data.size() - in);
            for (unsigned k = 0; k < value && k / (four ? 2u : 1u) < have; ++k) {
                const std::uint8_t byte = data[in + (four ? k / 2 : k)];
                put(four ? static_cast<std::uint8_t>(k % 2 == 0 ? byte >> 4 : byte & 15) : byte);
            }
            if (have < bytes) {
                image.damage = "pixel data is truncated";
                break;
            }
            in += std::min(padded, data.size() - in);
        }
    }
    if (pastEnd && image.damage.empty()) image.damage = "pixel data is damaged: a move goes past the end of the bitmap";
}

}  // namespace

bool looksLikeBmp(std::span<const std::uint8_t> firstBytes) {
    if (firstBytes.size() < 2 || firstBytes[0] != 'B' || firstBytes[1] != 'M') return false;
    // A file too short to hold the header size still counts as BMP, so that readHeader can name
    // the real problem.
    return firstBytes.size() < FileHeaderBytes + 4 || littleLong(firstBytes, FileHeaderBytes) >= CoreHeaderBytes;
}

RasterReadResult readBmp(std::span<const std::uint8_t> wholeFile) {
    RasterReadResult result;
    const std::span<const std::uint8_t> b = wholeFile;
    if (!looksLikeBmp(b)) {
        result.error = "not a BMP file";
        return result;
    }
    Header h;
    if (std::string problem = readHeader(b, h); !problem.empty()) {
        result.error = problem;
        return result;
    }
    const std::uint64_t height = h.height < 0 ? static_cast<std::uint64_t>(-h.height) : h.height;
    if (std::string problem = rasterSizeProblem(static_cast<std::uint64_t>(h.width), height); !problem.empty()) {
        result.error = problem;
        return result;
    }
    RasterImage image = blankRaster(static_cast<std::uint32_t>(h.width), static_cast<std::uint32_t>(height));
    if (!h.haveMasks && (h.bits == 16 || h.bits == 32)) {
        // Plain 16-bit pixels are 5-5-5; 32-bit ones blue, green, red and an
        // unused byte.
        const bool words = h.bits == 16;
        h.masks[0] = words ? 0x7C00 : 0xFF0000;
        h.masks[1] = words ? 0x03E0 : 0x00FF00;
        h.masks[2] = words ? 0x001F : 0x0000FF;
        h.masks[3] = 0;
    }

    std::size_t fileEntries = 0;
    if (h.bits <= 8) {
        const std::size_t most = std::size_t{1} << h.bits;
        // A count of 0, or one too large for the depth, means the full table: at 4 bits a pixel,
        // 10 gives 10 entries and 300 gives 16.
        fileEntries = h.coloursUsed != 0 && h.coloursUsed < most ? h.coloursUsed : most;
        // Counts only entries that are wholly present, so the loop below stays inside the file. A
        // table that starts past the end gives none.
        const std::size_t have = h.tableAt < b.size() ? (b.size() - h.tableAt) / h.entryBytes : 0;
        if (have < fileEntries) {
            image.damage = "colour table is truncated";
            fileEntries = have;
        }
        for (std::size_t k = 0; k < fileEntries; ++k) {
            const std::size_t at = h.tableAt + k * h.entryBytes;
            image.colourTable.push_back(RgbaColour{b[at + 2], b[at + 1], b[at], 255});
        }
        // Pixels can hold any index below `most`, also when the file's table has fewer entries.
        padColourTable(image, most);
        image.indices.assign(std::size_t{image.width} * image.height, 0);
    }

    const std::uint32_t dataAt = littleLong(b, 10);
    // A data offset past the end gives empty data, which the decoders report as truncated rather
    // than as an error.
    const std::span<const std::uint8_t> data = dataAt < b.size() ? b.subspan(dataAt) : std::span<const std::uint8_t>{};
    // The table's damage is set aside because readRunLengthRows notes a bad move only while
    // `damage` is empty. Afterwards damage to the pixels takes precedence, and the table's is put
    // back only if there was none.
    std::string damage = image.damage;
    image.damage.clear();
    if (h.compression == BiRle8 || h.compression == BiRle4)
        readRunLengthRows(data, h, image);
    else
        readPlainRows(data, h, image);
    if (image.damage.empty()) image.damage = damage;
    if (h.bits <= 8) trimColourTable(image, fileEntries);
    noteAlpha(image);

    image.description = "BMP, " + headerName(h.size) + ", " + std::to_string(h.bits) +
                        (h.bits == 1 ? " bit a pixel, " : " bits a pixel, ") + compressionName(h.compression) +
                        (h.height < 0 ? ", top-down" : ", bottom-up");
    result.image = std::move(image);
    return result;
}

}  // namespace ostrel
