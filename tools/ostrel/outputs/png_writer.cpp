#include "outputs/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace ostrel {
namespace {

// Level 2 deflates these pictures several times faster than the default
// level, for files a few per cent larger (and smaller than level 1's where
// long rows repeat, as in gradients).
constexpr int ZlibLevel = 2;
constexpr std::size_t ZlibBufferBytes = 256 * 1024;

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    (*static_cast<const PngByteWriter*>(png_get_io_ptr(png)))(data, length);
}

void flushNothing(png_structp) {}

int bitsFor(std::size_t colours) {
    if (colours <= 2) return 1;
    if (colours <= 4) return 2;
    if (colours <= 16) return 4;
    return 8;
}

// The one place libpng's long jump can land: nothing with a destructor may
// live between here and the end of the encoding.
bool encode(png_structp png, png_infop info, const PngByteWriter* write, std::uint32_t width,
            std::uint32_t height, const IndexedPicture* indexed, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, const_cast<PngByteWriter*>(write), writeBytes, flushNothing);
    png_set_compression_level(png, ZlibLevel);
    png_set_compression_buffer_size(png, ZlibBufferBytes);
    if (indexed) {
        png_color palette[256];
        int colours = static_cast<int>(indexed->palette.size());
        for (int i = 0; i < colours; ++i)
            palette[i] = {indexed->palette[i][0], indexed->palette[i][1], indexed->palette[i][2]};
        png_set_IHDR(png, info, width, height, bitsFor(indexed->palette.size()), PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, palette, colours);
        // Filters rarely help palette pictures.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    } else {
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_strategy(png, Z_FILTERED);
    }
    png_write_info(png, info);
    if (indexed) png_set_packing(png);  // one index a byte in, 1 to 8 bits a pixel out
    png_write_rows(png, rows, height);
    png_write_end(png, info);
    return true;
}

}  // namespace

std::optional<IndexedPicture> indexColours(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                           std::uint32_t height) {
    const std::size_t pixels = std::size_t{width} * height;
    if (rgb.size() / 3 < pixels) return std::nullopt;
    IndexedPicture out;
    out.indices.resize(pixels);
    // An open-addressed table of colour + 1 (0 marks a free slot), four
    // times as large as the most colours kept.
    constexpr std::uint32_t Slots = 1024;
    std::uint32_t keys[Slots] = {};
    std::uint8_t values[Slots];
    std::uint32_t lastKey = 0;
    std::uint8_t lastIndex = 0;
    const std::uint8_t* p = rgb.data();
    for (std::size_t i = 0; i < pixels; ++i, p += 3) {
        std::uint32_t key = (std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]) + 1;
        if (key != lastKey) {
            std::uint32_t slot = (key * 0x9E3779B1u) >> 22;
            while (keys[slot] != key && keys[slot] != 0) slot = (slot + 1) & (Slots - 1);
            if (keys[slot] == 0) {
                if (out.palette.size() == 256) return std::nullopt;
                keys[slot] = key;
                values[slot] = static_cast<std::uint8_t>(out.palette.size());
                out.palette.push_back({p[0], p[1], p[2]});
            }
            lastKey = key;
            lastIndex = values[slot];
        }
        out.indices[i] = lastIndex;
    }
    return out;
}

std::optional<IndexedPicture> indexThroughTable(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                std::uint32_t height, const std::uint8_t* rows,
                                                std::size_t stride,
                                                const std::array<std::array<std::uint8_t, 3>, 256>& colours) {
    const std::size_t pixels = std::size_t{width} * height;
    if (rgb.size() / 3 < pixels || stride < width) return std::nullopt;
    IndexedPicture out;
    out.indices.resize(pixels);
    // Colours as 24-bit words, compared with four bytes of the picture
    // loaded at once (the byte after each pixel masked off; the last pixel,
    // which has no byte after it, compared on its own).
    std::uint32_t words[256];
    for (int v = 0; v < 256; ++v)
        words[v] = std::uint32_t{colours[v][0]} | std::uint32_t{colours[v][1]} << 8 | std::uint32_t{colours[v][2]} << 16;
    const std::uint8_t* p = rgb.data();
    std::uint8_t* to = out.indices.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rows + stride * (height - 1 - y);
        const bool lastRow = y + 1 == height;
        std::uint32_t differ = 0;
        const std::uint32_t wide = lastRow ? width - 1 : width;
        for (std::uint32_t x = 0; x < wide; ++x) {
            std::uint32_t w;
            std::memcpy(&w, p + 3 * std::size_t{x}, 4);
            differ |= (w & 0xFFFFFFu) ^ words[row[x]];
        }
        if (lastRow) {
            const std::uint8_t* q = p + 3 * std::size_t{width - 1};
            differ |= (std::uint32_t{q[0]} | std::uint32_t{q[1]} << 8 | std::uint32_t{q[2]} << 16) ^ words[row[width - 1]];
        }
        if (differ) return std::nullopt;
        std::memcpy(to, row, width);
        to += width;
        p += 3 * std::size_t{width};
    }
    bool used[256] = {};
    for (std::uint8_t v : out.indices) used[v] = true;
    // The colours used, renumbered in table order, so that few colours take
    // few bits.
    std::uint8_t renumber[256];
    for (int v = 0; v < 256; ++v)
        if (used[v]) {
            renumber[v] = static_cast<std::uint8_t>(out.palette.size());
            out.palette.push_back(colours[v]);
        }
    if (out.palette.size() < 256)
        for (std::uint8_t& v : out.indices) v = renumber[v];
    return out;
}

std::string writePng(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                     const PngByteWriter& write, const IndexedPicture* given) {
    if (width == 0 || height == 0 || rgb.size() / 3 / width < height) return "no pixels to encode";
    const IndexedPicture* indexed = nullptr;
    std::optional<IndexedPicture> counted;
    if (given && given->indices.size() == std::size_t{width} * height && !given->palette.empty() &&
        given->palette.size() <= 256) {
        indexed = given;
    } else {
        counted = indexColours(rgb, width, height);
        if (counted) indexed = &*counted;
    }
    std::vector<png_bytep> rows(height);
    const std::size_t rowBytes = indexed ? width : std::size_t{3} * width;
    // libpng reads the rows and never writes them.
    auto* first = const_cast<png_bytep>(indexed ? indexed->indices.data() : rgb.data());
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = first + rowBytes * y;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    bool ok = encode(png, info, &write, width, height, indexed, rows.data());
    png_destroy_write_struct(&png, &info);
    return ok ? std::string() : "PNG encoding failed";
}

std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                    std::uint32_t height, std::string& error) {
    std::vector<std::uint8_t> out;
    error = writePng(rgb, width, height,
                     [&out](const std::uint8_t* data, std::size_t size) { out.insert(out.end(), data, data + size); });
    if (!error.empty()) out.clear();
    return out;
}

}  // namespace ostrel
