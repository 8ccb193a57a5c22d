/*
 * Encodes RGBA pixels with libpng, sending the bytes to the caller's writer. The outer function
 * checks the size, builds the row pointers and owns the libpng structures; `encode` makes the
 * calls that may long-jump. Keeping them apart lets the vector and the structures be released
 * normally whether encoding succeeds or fails.
 */
#include "outputs/rgba_png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace ostrel {
namespace {

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    (*static_cast<const PngByteWriter*>(png_get_io_ptr(png)))(data, length);
}

// Given a null flush function, libpng would fall back to its own, which treats the I/O pointer as
// a FILE; here it is a PngByteWriter.
void flushNothing(png_structp) {}

// The one place libpng's long jump can land: nothing with a destructor may
// live between here and the end of the encoding.
bool encode(png_structp png, png_infop info, const PngByteWriter* write, std::uint32_t width, std::uint32_t height,
            png_bytepp rows) {
    // setjmp returns 0 when first called and nonzero when libpng jumps back after an error, so
    // this must come before the calls below.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, const_cast<PngByteWriter*>(write), writeBytes, flushNothing);
    png_set_compression_level(png, 2);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    png_write_rows(png, rows, height);
    png_write_end(png, info);
    return true;
}

}  // namespace

std::string writeRgbaPng(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                         const PngByteWriter& write) {
    if (width == 0 || height == 0 || rgba.size() / 4 / width < height) return "no pixels to encode";
    std::vector<png_bytep> rows(height);
    // libpng reads the rows and never writes them.
    auto* first = const_cast<png_bytep>(rgba.data());
    // Widened to size_t before multiplying, as the byte offset of a late row can exceed 32 bits.
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = first + std::size_t{4} * width * y;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // `info` is null on both paths here, so only the write structure may need freeing.
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    bool ok = encode(png, info, &write, width, height, rows.data());
    png_destroy_write_struct(&png, &info);
    return ok ? std::string() : "PNG encoding failed";
}

}  // namespace ostrel
