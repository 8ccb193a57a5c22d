/*
 * Turns pixel buffers into PNG bytes through Win16EncodePng, which hands its output back piece by
 * piece to a caller's byte writer. indexThroughTable can first prove that an RGB picture is an
 * 8-bit image seen through a colour table; its result then spares the encoder from counting
 * colours. The writing functions check the buffer's size against the picture's, fill a
 * Win16PngPicture that only borrows the pixels, and report failure as text.
 */
#include "outputs/png_writer.h"

#include <win16/png.h>

#include <cstring>

namespace ostrel {
namespace {

// Bridges the encoder's plain callback to the std::function whose address travels as `context`. It
// returns 1 every time, so a writer has no way to stop the encoding through it.
int toWriter(void* context, const std::uint8_t* data, std::size_t size) {
    (*static_cast<const PngByteWriter*>(context))(data, size);
    return 1;
}

}  // namespace

std::optional<IndexedPicture> indexThroughTable(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                std::uint32_t height, const std::uint8_t* rows, std::size_t stride,
                                                const std::array<std::array<std::uint8_t, 3>, 256>& colours) {
    const std::size_t pixels = std::size_t{width} * height;
    if (rgb.size() / 3 < pixels || stride < width) return std::nullopt;
    // Colours as 24-bit words, compared with four bytes of the picture
    // loaded at once (the byte after each pixel masked off; the last pixel,
    // which has no byte after it, compared on its own).
    std::uint32_t words[256];
    // Red sits in the lowest byte, matching how a four-byte little-endian load sees R, G, B in
    // memory: {0x12, 0x34, 0x56} becomes 0x563412.
    for (int v = 0; v < 256; ++v)
        words[v] = std::uint32_t{colours[v][0]} | std::uint32_t{colours[v][1]} << 8 |
                   std::uint32_t{colours[v][2]} << 16;
    // Every pixel checked before any index is copied: most pictures that
    // fail do so early, and the copy below is then made in one pass.
    const std::uint8_t* p = rgb.data();
    bool used[256] = {};
    for (std::uint32_t y = 0; y < height; ++y, p += 3 * std::size_t{width}) {
        // `rows` is bottom-up while `rgb` is top-down: with height 3, picture row 0 reads stored
        // row 2.
        const std::uint8_t* row = rows + stride * (height - 1 - y);
        const bool lastRow = y + 1 == height;
        std::uint32_t differ = 0;
        // In the other rows the byte after the last pixel is the first byte of the next row, so
        // the four-byte load stays inside the picture. Only the very last pixel has to be left
        // out.
        const std::uint32_t wide = lastRow ? width - 1 : width;
        for (std::uint32_t x = 0; x < wide; ++x) {
            std::uint32_t w;
            std::memcpy(&w, p + 3 * std::size_t{x}, 4);
            // Differences are gathered without a branch and tested once a row, which keeps the
            // inner loop simple.
            differ |= (w & 0xFFFFFFu) ^ words[row[x]];
            used[row[x]] = true;
        }
        if (lastRow) {
            const std::uint8_t* q = p + 3 * std::size_t{width - 1};
            differ |= (std::uint32_t{q[0]} | std::uint32_t{q[1]} << 8 | std::uint32_t{q[2]} << 16) ^
                      words[row[width - 1]];
            used[row[width - 1]] = true;
        }
        if (differ) return std::nullopt;
    }
    int count = 0, highest = 0;
    for (int v = 0; v < 256; ++v)
        if (used[v]) {
            ++count;
            highest = v;
        }
    // Sixteen colours or fewer are renumbered in table order, so that they
    // take fewer bits a pixel; more take 8 bits however numbered, and the
    // table is kept up to the last colour used.
    IndexedPicture out;
    std::uint8_t renumber[256];
    bool same = true;  // every index stays as it is
    // With 0, 5 and 200 used, the palette gets three entries and the indices become 0, 1 and 2.
    // Above 16 colours `same` stays true and `renumber` is never filled nor read.
    if (count > 16) {
        out.palette.assign(colours.begin(), colours.begin() + highest + 1);
    } else {
        for (int v = 0; v < 256; ++v)
            if (used[v]) {
                renumber[v] = static_cast<std::uint8_t>(out.palette.size());
                out.palette.push_back(colours[v]);
                // Stays true only while the used indices run 0, 1, 2 and so on without a gap; the
                // rows can then be copied whole.
                same &= renumber[v] == v;
            }
    }
    out.indices.resize(pixels);
    std::uint8_t* to = out.indices.data();
    for (std::uint32_t y = 0; y < height; ++y, to += width) {
        const std::uint8_t* row = rows + stride * (height - 1 - y);
        if (same) {
            std::memcpy(to, row, width);
        } else {
            for (std::uint32_t x = 0; x < width; ++x) to[x] = renumber[row[x]];
        }
    }
    return out;
}

std::string writePng(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                     const PngByteWriter& write, const IndexedPicture* given) {
    // Dividing the size avoids a product that could overflow. For 10 x 10 pixels, 299 bytes give
    // 99 whole pixels and 9 whole rows, fewer than 10, so the picture is refused.
    if (width == 0 || height == 0 || rgb.size() / 3 / width < height) return "no pixels to encode";
    Win16PngPicture picture{};
    picture.width = width;
    picture.height = height;
    std::uint8_t palette[4 * 256];
    // An indexed picture whose size or palette does not fit is passed over without an error, and
    // the RGB pixels are encoded instead.
    if (given && given->indices.size() == std::size_t{width} * height && !given->palette.empty() &&
        given->palette.size() <= 256) {
        for (std::size_t i = 0; i < given->palette.size(); ++i) {
            // The encoder's palette has four bytes an entry, so each colour gains an opaque alpha.
            // The array must outlive the Win16EncodePng call, as the picture only points to it.
            std::memcpy(palette + 4 * i, given->palette[i].data(), 3);
            palette[4 * i + 3] = 255;
        }
        picture.format = WIN16_PNG_INDEXED;
        picture.pixels = given->indices.data();
        picture.size = given->indices.size();
        picture.palette = palette;
        picture.paletteCount = static_cast<std::uint32_t>(given->palette.size());
    } else {
        picture.format = WIN16_PNG_RGB;
        picture.pixels = rgb.data();
        picture.size = rgb.size();
    }
    // The cast only fits the writer into the callback's void pointer; toWriter turns it back to
    // const.
    if (!Win16EncodePng(&picture, toWriter, const_cast<PngByteWriter*>(&write)))
        return "cannot encode the picture as PNG (out of memory)";
    return {};
}

std::string writeRgbaPng(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                         const PngByteWriter& write) {
    if (width == 0 || height == 0 || rgba.size() / 4 / width < height) return "no pixels to encode";
    Win16PngPicture picture{};
    picture.width = width;
    picture.height = height;
    picture.format = WIN16_PNG_RGBA;
    picture.pixels = rgba.data();
    picture.size = rgba.size();
    if (!Win16EncodePng(&picture, toWriter, const_cast<PngByteWriter*>(&write)))
        return "cannot encode the picture as PNG (out of memory)";
    return {};
}

std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                                    std::string& error) {
    std::vector<std::uint8_t> out;
    error = writePng(rgb, width, height,
                     [&out](const std::uint8_t* data, std::size_t size) { out.insert(out.end(), data, data + size); });
    // Pieces may have arrived before the failure, so they are dropped rather than returned as a
    // broken PNG.
    if (!error.empty()) out.clear();
    return out;
}

}  // namespace ostrel
