#include "session/true_colour_picture.h"

#include <rastel/rastel.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ostrel {

std::optional<Packing> packingNamed(std::string_view name) {
    if (name == "565") return Packing::Rgb565;
    if (name == "655") return Packing::Rgb655;
    if (name == "664") return Packing::Rgb664;
    return std::nullopt;
}

std::string packingName(Packing packing) {
    switch (packing) {
    case Packing::Rgb555: return "5-5-5";
    case Packing::Rgb565: return "5-6-5";
    case Packing::Rgb655: return "6-5-5";
    case Packing::Rgb664: return "6-6-4";
    }
    return {};
}

std::string loadTarga(const TargaImage& image, Packing packing, TrueColourBitmap& words,
                      TrueColourBitmap& bitmap24) {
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
    if (packing != Packing::Rgb555 && image.width > MaxRepackWidth)
        return "the image is " + std::to_string(image.width) + " pixels wide; at most " +
               std::to_string(MaxRepackWidth) + " can be repacked";
    if (std::string problem = words.allocate(image.width, image.height, 16); !problem.empty()) return problem;
    for (std::uint32_t r = 0; r < image.height; ++r) std::memcpy(words.row(r), image.row(r), 2 * image.width);
    if (packing != Packing::Rgb555) {
        int16_t (*repack)(int16_t, int16_t) =
            packing == Packing::Rgb565 ? TGA565 : packing == Packing::Rgb655 ? TGA655 : TGA664;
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
        std::uint8_t* out = bitmap24.row(height - 1 - y);
        for (std::uint32_t x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return {};
}

bool isTargaInput(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "GIF", 3) == 0) return false;
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".tga" || looksLikeTarga(bytes);
}

}  // namespace ostrel
