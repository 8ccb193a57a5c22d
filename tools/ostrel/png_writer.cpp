/*
 * Encodes 8-bit RGB rows as a PNG held in memory. libpng hands its output to appendBytes, which
 * adds it to the result vector. A libpng error jumps back to the setjmp branch, which drops the
 * partial output and reports failure.
 */
#include "png_writer.h"

#include <png.h>

#include <csetjmp>

namespace ostrel {
namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Must be given although it does nothing: with a null flush function libpng uses its own, which
// treats the io pointer as a FILE.
void flushNothing(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                    std::uint32_t height, std::string& error) {
    std::vector<std::uint8_t> out;
    // Dividing instead of multiplying width by height avoids overflow. The zero tests come first
    // because width is a divisor.
    if (width == 0 || height == 0 || rgb.size() / 3 / width < height) {
        error = "no pixels to encode";
        return {};
    }
    std::vector<png_const_bytep> rows(height);
    // The rows point into the caller's pixels; nothing is copied.
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = rgb.data() + std::size_t{3} * width * y;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return {};
    }
    // Nothing with a destructor is created between here and the end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        error = "PNG encoding failed";
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_rows(png, const_cast<png_bytepp>(rows.data()), height);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace ostrel
