/*
 * Finds the orientation in a JPEG's Exif block and turns the decoded pixels to match.
 * exifOrientation walks the first directory of the TIFF data through TiffReader and gives 1, the
 * upright case, whenever something is missing or malformed. applyOrientation takes the resulting
 * number and rebuilds the image, and orientationName puts it into words.
 */
#include "readers/exif_orientation.h"

#include <cstring>
#include <utility>

namespace ostrel {
namespace {

struct TiffReader {
    std::span<const std::uint8_t> bytes;  // from the TIFF header on
    bool bigEndian = false;

    // Written as a subtraction so that a large offset from the file cannot overflow a sum. u16 and
    // u32 do no checking themselves, so callers must ask here first or know the length.
    bool has(std::size_t offset, std::size_t length) const {
        return offset <= bytes.size() && length <= bytes.size() - offset;
    }
    std::uint32_t u16(std::size_t at) const {
        return bigEndian ? (std::uint32_t{bytes[at]} << 8 | bytes[at + 1]) : (std::uint32_t{bytes[at + 1]} << 8 | bytes[at]);
    }
    std::uint32_t u32(std::size_t at) const {
        return bigEndian ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
    }
};

constexpr std::uint32_t OrientationTag = 0x0112;
constexpr std::uint32_t ShortType = 3;

}  // namespace

int exifOrientation(std::span<const std::uint8_t> app1) {
    static constexpr std::uint8_t Signature[6] = {'E', 'x', 'i', 'f', 0, 0};
    // Six signature bytes and an eight-byte TIFF header: this makes the fixed reads at offsets 0
    // to 7 below valid.
    if (app1.size() < 6 + 8 || std::memcmp(app1.data(), Signature, 6) != 0) return 1;
    TiffReader tiff{app1.subspan(6)};
    if (tiff.bytes[0] == 'M' && tiff.bytes[1] == 'M')
        tiff.bigEndian = true;
    else if (tiff.bytes[0] != 'I' || tiff.bytes[1] != 'I')
        return 1;
    if (tiff.u16(2) != 42) return 1;
    const std::size_t directory = tiff.u32(4);
    if (!tiff.has(directory, 2)) return 1;
    const std::uint32_t entries = tiff.u16(directory);
    for (std::uint32_t k = 0; k < entries; ++k) {
        const std::size_t entry = directory + 2 + std::size_t{k} * 12;
        // The entry count comes from the file, so each 12-byte entry is checked before it is read.
        if (!tiff.has(entry, 12)) return 1;
        if (tiff.u16(entry) != OrientationTag) continue;
        if (tiff.u16(entry + 2) != ShortType || tiff.u32(entry + 4) < 1) return 1;
        // A short sits in the first two bytes of the four-byte value field in either byte order,
        // so it is read with u16, not u32.
        const std::uint32_t value = tiff.u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

std::string orientationName(int orientation) {
    switch (orientation) {
        case 2: return "mirrored left to right";
        case 3: return "turned half round";
        case 4: return "mirrored top to bottom";
        case 5: return "mirrored about the falling diagonal";
        case 6: return "turned a quarter clockwise";
        case 7: return "mirrored about the rising diagonal";
        case 8: return "turned a quarter anticlockwise";
        default: return {};
    }
}

void applyOrientation(RasterImage& image, int orientation) {
    if (orientation < 2 || orientation > 8) return;
    const std::size_t w = image.width, h = image.height;
    // Orientations 5 to 8 exchange rows and columns, so a 3 x 2 image becomes 2 x 3.
    const bool swapped = orientation >= 5;
    const std::size_t outW = swapped ? h : w, outH = swapped ? w : h;
    // For each pixel shown, the stored pixel it comes from.
    auto source = [&](std::size_t x, std::size_t y) -> std::size_t {
        switch (orientation) {
            case 2: return y * w + (w - 1 - x);
            case 3: return (h - 1 - y) * w + (w - 1 - x);
            case 4: return (h - 1 - y) * w + x;
            case 5: return x * w + y;
            // With w = 3 and h = 2, the shown corner (0, 0) comes from stored pixel 3, the start
            // of the bottom row, as a clockwise quarter turn requires.
            case 6: return (h - 1 - x) * w + y;
            case 7: return (h - 1 - x) * w + (w - 1 - y);
            default: return x * w + (w - 1 - y);  // 8
        }
    };
    std::vector<std::uint8_t> rgba(image.rgba.size());
    std::vector<std::uint8_t> indices(image.indices.size());
    // Indices are moved only when there is one for each pixel; otherwise they are left as they
    // were.
    const bool mapped = image.indices.size() == w * h;
    for (std::size_t y = 0; y < outH; ++y)
        for (std::size_t x = 0; x < outW; ++x) {
            const std::size_t from = source(x, y), to = y * outW + x;
            std::memcpy(&rgba[4 * to], &image.rgba[4 * from], 4);
            if (mapped) indices[to] = image.indices[from];
        }
    image.rgba = std::move(rgba);
    if (mapped) image.indices = std::move(indices);
    image.width = static_cast<std::uint32_t>(outW);
    image.height = static_cast<std::uint32_t>(outH);
}

}  // namespace ostrel
