// Win16EncodePng: the picture's rows as PNG's raw rows (palette rows packed,
// true-colour rows filtered), compressed by libdeflate in one piece and sent
// as IHDR, PLTE, tRNS, IDAT and IEND chunks.
#include <win16/png.h>

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "png/palette_rows.h"
#include "png/png_chunks.h"
#include "png/row_filters.h"

namespace win16::png {
namespace {

// Levels measured on pictures of each kind (bench/png_bench.cpp): level 4
// of libdeflate with the filters chosen by trial writes true-colour
// pictures smaller than zlib's level 6 with libpng's filter choice, in a
// third of the time; palette pictures gain little above it.
constexpr int DefaultTrueColourLevel = 4;
constexpr int DefaultPaletteLevel = 4;
constexpr std::uint32_t DefaultFilters = WIN16_PNG_FILTER_ALL;
// Pieces of the compressed data, one IDAT chunk each.
constexpr std::size_t IdatBytes = std::size_t{1} << 20;
// Pictures whose raw rows would take more are refused before any memory is
// taken for them.
constexpr std::size_t MostRawBytes = std::size_t{1} << 32;

// Bytes left as they are when made: every one of the raw rows is written
// before it is read, and of the compressed stream only what libdeflate
// writes is touched, so that no page of them is filled in vain.
struct Bytes {
    explicit Bytes(std::size_t n) : data(new std::uint8_t[n]), size(n) {}
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size;
};

enum ColourType : std::uint8_t {
    PaletteColours = 3,
    RgbColours = 2,
    RgbaColours = 6
};

// What is written, and from which rows.
struct Layout {
    ColourType type = RgbColours;
    int bits = 8;                        // bits a sample (palette: a pixel)
    int channels = 3;                    // true colour: bytes a pixel written
    Palette palette;                     // palette pictures
    const std::uint8_t* rows = nullptr;  // indices or true-colour pixels
    std::size_t stride = 0;
    int sourceBytesPerPixel = 3;
    std::unique_ptr<std::uint8_t[]> ownIndices;  // indices counted here
    std::size_t rowBytes = 0;                    // one raw row, without its filter byte
};

int sourceBytesPerPixel(std::uint32_t format) {
    switch (format) {
        case WIN16_PNG_RGB: return 3;
        case WIN16_PNG_RGBA: return 4;
        case WIN16_PNG_INDEXED: return 1;
        default: return 0;
    }
}

// The picture's rows lie inside its bytes, and the raw rows are not too
// many to hold.
bool acceptable(const Win16PngPicture& p, std::size_t& stride) {
    const int bpp = sourceBytesPerPixel(p.format);
    if (bpp == 0 || p.pixels == nullptr || p.width == 0 || p.height == 0 || p.width > 0x7FFFFFFFu ||
        p.height > 0x7FFFFFFFu)
        return false;
    if (p.level < 0 || p.level > 12 || (p.filters & ~std::uint32_t{WIN16_PNG_FILTER_ALL}) != 0) return false;
    if (p.format == WIN16_PNG_INDEXED && (p.palette == nullptr || p.paletteCount == 0 || p.paletteCount > 256))
        return false;
    const std::size_t row = std::size_t{p.width} * static_cast<std::size_t>(bpp);
    stride = p.stride == 0 ? row : p.stride;
    if (stride < row) return false;
    std::size_t before = 0, rows = 0, raw = 0;
    if (__builtin_mul_overflow(stride, std::size_t{p.height} - 1, &before) ||
        __builtin_add_overflow(before, row, &rows) || rows > p.size)
        return false;
    // Four bytes a pixel at most, and a filter byte a row.
    if (__builtin_mul_overflow(std::size_t{p.width} * 4 + 1, std::size_t{p.height}, &raw) || raw > MostRawBytes)
        return false;
    return true;
}

bool opaque(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height) {
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* p = pixels + stride * y + 3;
        std::uint8_t all = 255;
        for (std::uint32_t x = 0; x < width; ++x) all &= p[4 * std::size_t{x}];
        if (all != 255) return false;
    }
    return true;
}

Layout layoutOf(const Win16PngPicture& p, std::size_t stride) {
    Layout l;
    l.rows = p.pixels;
    l.stride = stride;
    l.sourceBytesPerPixel = sourceBytesPerPixel(p.format);
    if (p.format == WIN16_PNG_INDEXED) {
        l.type = PaletteColours;
        std::uint8_t highest = 0;
        for (std::uint32_t y = 0; y < p.height; ++y) {
            const std::uint8_t* row = p.pixels + stride * y;
            for (std::uint32_t x = 0; x < p.width; ++x) highest = row[x] > highest ? row[x] : highest;
        }
        // Entries beyond the palette that pixels use are opaque black.
        l.palette.count = highest + 1u > p.paletteCount ? highest + 1u : p.paletteCount;
        for (std::uint32_t i = 0; i < l.palette.count; ++i)
            l.palette.rgba[i] = i < p.paletteCount
                                    ? std::array<std::uint8_t, 4>{p.palette[4 * i], p.palette[4 * i + 1],
                                                                  p.palette[4 * i + 2], p.palette[4 * i + 3]}
                                    : std::array<std::uint8_t, 4>{0, 0, 0, 255};
    } else if (paletteOf(p.pixels, stride, p.width, p.height, l.sourceBytesPerPixel, l.palette, l.ownIndices)) {
        l.type = PaletteColours;
        l.rows = l.ownIndices.get();
        l.stride = p.width;
        l.sourceBytesPerPixel = 1;
    } else {
        const bool alpha = p.format == WIN16_PNG_RGBA && !opaque(p.pixels, stride, p.width, p.height);
        l.type = alpha ? RgbaColours : RgbColours;
        l.channels = alpha ? 4 : 3;
    }
    if (l.type == PaletteColours) {
        l.bits = bitsForColours(l.palette.count);
        l.rowBytes = (std::size_t{p.width} * static_cast<std::size_t>(l.bits) + 7) / 8;
    } else {
        l.rowBytes = std::size_t{p.width} * static_cast<std::size_t>(l.channels);
    }
    return l;
}

// The zlib stream's input: each row's filter byte and its bytes.
Bytes rawRows(const Layout& l, std::uint32_t width, std::uint32_t height, std::uint32_t filters) {
    Bytes raw((l.rowBytes + 1) * height);
    std::uint8_t* to = raw.data.get();
    if (l.type == PaletteColours) {
        for (std::uint32_t y = 0; y < height; ++y, to += l.rowBytes + 1) {
            to[0] = 0;  // filters rarely help palette rows
            packIndices(l.rows + l.stride * y, width, l.bits, to + 1);
        }
        return raw;
    }
    if (l.channels == l.sourceBytesPerPixel) {
        filterRows(l.rows, l.stride, height, l.rowBytes, l.channels, filters, to);
        return raw;
    }
    // Opaque RGBA is written as RGB: the pixels without their alpha first.
    std::vector<std::uint8_t> rgb(l.rowBytes * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = l.rows + l.stride * y;
        std::uint8_t* row = rgb.data() + l.rowBytes * y;
        for (std::uint32_t x = 0; x < width; ++x) std::memcpy(row + 3 * std::size_t{x}, from + 4 * std::size_t{x}, 3);
    }
    filterRows(rgb.data(), l.rowBytes, height, l.rowBytes, 3, filters, to);
    return raw;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

Bytes zlibStream(const Bytes& raw, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) throw std::bad_alloc();
    Bytes out(libdeflate_zlib_compress_bound(compressor.get(), raw.size));
    out.size = libdeflate_zlib_compress(compressor.get(), raw.data.get(), raw.size, out.data.get(), out.size);
    if (out.size == 0) throw std::bad_alloc();  // the bound holds; this is out of memory or worse
    return out;
}

void putBig32(std::uint8_t* to, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

bool send(const Layout& l, std::uint32_t width, std::uint32_t height, const Bytes& data, ChunkWriter& out) {
    std::uint8_t header[13];
    putBig32(header, width);
    putBig32(header + 4, height);
    header[8] = static_cast<std::uint8_t>(l.bits);
    header[9] = l.type;
    header[10] = header[11] = header[12] = 0;  // deflate, PNG's filters, not interlaced
    if (!out.signature() || !out.chunk("IHDR", header, sizeof header)) return false;
    if (l.type == PaletteColours) {
        std::uint8_t colours[3 * 256], alphas[256];
        std::uint32_t translucent = 0;
        for (std::uint32_t i = 0; i < l.palette.count; ++i) {
            std::memcpy(colours + 3 * i, l.palette.rgba[i].data(), 3);
            alphas[i] = l.palette.rgba[i][3];
            if (alphas[i] != 255) translucent = i + 1;
        }
        if (!out.chunk("PLTE", colours, 3 * l.palette.count)) return false;
        if (translucent > 0 && !out.chunk("tRNS", alphas, translucent)) return false;
    }
    for (std::size_t at = 0; at < data.size; at += IdatBytes)
        if (!out.chunk("IDAT", data.data.get() + at, data.size - at < IdatBytes ? data.size - at : IdatBytes))
            return false;
    return out.chunk("IEND", nullptr, 0);
}

int encode(const Win16PngPicture& picture, Win16PngSink sink, void* context) {
    std::size_t stride = 0;
    if (sink == nullptr || !acceptable(picture, stride)) return 0;
    const Layout layout = layoutOf(picture, stride);
    const int level = picture.level != 0              ? picture.level
                      : layout.type == PaletteColours ? DefaultPaletteLevel
                                                      : DefaultTrueColourLevel;
    const std::uint32_t filters = picture.filters != 0 ? picture.filters : DefaultFilters;
    const Bytes compressed = zlibStream(rawRows(layout, picture.width, picture.height, filters), level);
    ChunkWriter out(sink, context);
    return send(layout, picture.width, picture.height, compressed, out) ? 1 : 0;
}

}  // namespace
}  // namespace win16::png

extern "C" int Win16EncodePng(const Win16PngPicture* picture, Win16PngSink sink, void* context) {
    if (picture == nullptr) return 0;
    try {
        return win16::png::encode(*picture, sink, context);
    } catch (const std::exception&) {  // out of memory
        return 0;
    }
}
