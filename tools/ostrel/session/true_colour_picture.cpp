/*
 * Fills a 24-bit bitmap whose rows lie bottom-up and whose pixels are stored blue, green, red.
 * Targa pixels that are not 16-bit are copied straight over, while 16-bit ones go through a second
 * bitmap of words, are repacked there and then widened. RGB input comes top row first, so it is
 * flipped and its colour order reversed. Both loaders allocate the target themselves and return an
 * empty string on success.
 */
#include "session/true_colour_picture.h"

#include <rastel/rastel.h>

#include <cstring>

namespace ostrel {

std::string loadTarga(const TargaImage& image, Packing packing, TrueColourBitmap& words, TrueColourBitmap& bitmap24) {
    if (std::string problem = bitmap24.allocate(image.width, image.height, 24); !problem.empty()) return problem;
    const std::uint32_t pixelBytes = image.bytesPerPixel();
    if (image.bitsPerPixel != 16) {
        for (std::uint32_t r = 0; r < image.height; ++r) {
            const std::uint8_t* in = image.row(r);
            std::uint8_t* out = bitmap24.row(r);
            for (std::uint32_t x = 0; x < image.width; ++x) std::memcpy(out + 3 * x, in + pixelBytes * x, 3);
        }
        return {};
    }
    // A 5-5-5 image skips the repacking, so the library's row limit does not apply to it.
    if (packing != Packing::Rgb555 && image.width > MaxRepackWidth)
        return "the image is " + std::to_string(image.width) + " pixels wide; at most " +
               std::to_string(MaxRepackWidth) + " can be repacked";
    if (std::string problem = words.allocate(image.width, image.height, 16); !problem.empty()) return problem;
    for (std::uint32_t r = 0; r < image.height; ++r) std::memcpy(words.row(r), image.row(r), 2 * image.width);
    if (packing != Packing::Rgb555) {
        int16_t (*repack)(int16_t, int16_t) = packing == Packing::Rgb565   ? TGA565
                                              : packing == Packing::Rgb655 ? TGA655
                                                                           : TGA664;
        // The repack functions get only a width and a row number, so the bitmap and the row buffer
        // have to be handed to the library before the loop.
        PASSMEMDIBPTR(words.far());
        SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
        for (std::uint32_t r = 0; r < image.height; ++r)
            repack(static_cast<std::int16_t>(image.width), static_cast<std::int16_t>(r));
    }
    expand555(words, bitmap24);
    return {};
}

std::string loadRgb(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                    TrueColourBitmap& bitmap24) {
    if (rgb.size() < std::size_t{3} * width * height) return "the picture's pixels are missing";
    if (std::string problem = bitmap24.allocate(width, height, 24); !problem.empty()) return problem;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = rgb.data() + std::size_t{3} * width * y;
        // The input's top row goes to the highest storage row: with 10 rows, y = 0 lands in row 9.
        std::uint8_t* out = bitmap24.row(height - 1 - y);
        for (std::uint32_t x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return {};
}

}  // namespace ostrel
