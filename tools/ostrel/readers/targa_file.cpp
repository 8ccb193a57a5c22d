#include "readers/targa_file.h"

#include <algorithm>
#include <cstring>

namespace ostrel {
namespace {

constexpr std::size_t HeaderBytes = 18;
constexpr std::uint8_t TrueColour = 2, TrueColourRunLength = 10;

std::uint16_t word(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Expands run-length packets: a header byte whose top bit marks a run of
// one pixel repeated, else a literal of that many pixels; (low 7 bits) + 1
// pixels either way. Packets may run on across rows.
std::size_t expandRuns(std::span<const std::uint8_t> data, std::uint32_t pixelBytes, std::vector<std::uint8_t>& out,
                       std::string& damage) {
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
        const std::size_t n = std::min(count, room);
        if (head & 0x80) {
            if (data.size() - in < pixelBytes) {
                damage = "image data is truncated";
                return done;
            }
            for (std::size_t k = 0; k < n; ++k) std::memcpy(&out[done + k * pixelBytes], &data[in], pixelBytes);
            in += pixelBytes;
        } else {
            const std::size_t available = (data.size() - in) / pixelBytes;
            const std::size_t take = std::min(n, available);
            std::memcpy(&out[done], &data[in], take * pixelBytes);
            in += take * pixelBytes;
            if (take < n) {
                damage = "image data is truncated";
                return done + take * pixelBytes;
            }
        }
        done += n * pixelBytes;
        if (n < count) damage = "image data is damaged: a run goes on past the last pixel";
    }
    return done;
}

}  // namespace

bool looksLikeTarga(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < HeaderBytes) return false;
    const std::uint8_t mapType = bytes[1], type = bytes[2];
    const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    return mapType <= 1 && knownType;
}

bool targaHeaderIsStrict(std::span<const std::uint8_t> bytes) {
    if (!looksLikeTarga(bytes)) return false;
    const std::uint8_t idLength = bytes[0], mapType = bytes[1], type = bytes[2];
    const std::uint16_t mapLength = word(bytes, 5);
    const std::uint8_t mapEntryBits = bytes[7], depth = bytes[16], descriptor = bytes[17];
    const bool mapped = type == 1 || type == 9, grey = type == 3 || type == 11;
    if (mapped && (mapType != 1 || mapLength == 0 || depth != 8)) return false;
    if (mapType == 1 && mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
        return false;
    if (grey && depth != 8 && depth != 16) return false;
    if (!mapped && !grey && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
    if (word(bytes, 12) == 0 || word(bytes, 14) == 0 || (descriptor & 0xC0) != 0) return false;
    const std::size_t mapBytes = mapType ? std::size_t{mapLength} * ((mapEntryBits + 7u) / 8u) : 0;
    return HeaderBytes + idLength + mapBytes <= bytes.size();
}

TargaParseResult parseTarga(std::span<const std::uint8_t> bytes) {
    TargaParseResult result;
    if (bytes.size() < HeaderBytes) {
        result.error = "not a Targa file: shorter than its 18-byte header";
        return result;
    }
    const std::uint8_t idLength = bytes[0], mapType = bytes[1], type = bytes[2];
    const std::uint16_t mapLength = word(bytes, 5);
    const std::uint8_t mapEntryBits = bytes[7];
    const std::uint16_t width = word(bytes, 12), height = word(bytes, 14);
    const std::uint8_t depth = bytes[16], descriptor = bytes[17];
    if (mapType > 1) {
        result.error = "not a Targa file: colour map type " + std::to_string(mapType);
        return result;
    }
    if (type != TrueColour && type != TrueColourRunLength) {
        result.error = "Targa image type " + std::to_string(type) +
                       " is not supported (true-colour images only: types 2 and 10)";
        return result;
    }
    if (depth != 16 && depth != 24 && depth != 32) {
        result.error = "Targa pixels of " + std::to_string(depth) + " bits are not supported (16, 24 or 32)";
        return result;
    }
    if (width == 0 || height == 0) {
        result.error = "nothing to show: the image is " + std::to_string(width) + " x " + std::to_string(height);
        return result;
    }
    if (width > MaxTargaSide || height > MaxTargaSide || std::uint64_t{width} * height > MaxTargaPixels) {
        result.error = "picture too large to hold: " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels (at most " + std::to_string(MaxTargaSide) + " x " + std::to_string(MaxTargaSide) +
                       " and " + std::to_string(MaxTargaPixels) + " pixels)";
        return result;
    }
    // The image ID and a colour map (unused by true-colour pixels) come first.
    const std::size_t mapBytes = mapType ? std::size_t{mapLength} * ((mapEntryBits + 7u) / 8u) : 0;
    const std::size_t dataStart = HeaderBytes + idLength + mapBytes;

    TargaImage image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = depth;
    image.runLength = type == TrueColourRunLength;
    image.topDown = descriptor & 0x20;
    image.rightToLeft = descriptor & 0x10;
    const std::uint32_t pixelBytes = image.bytesPerPixel();
    const std::size_t rowBytes = std::size_t{width} * pixelBytes;
    std::vector<std::uint8_t> stored(rowBytes * height, 0);
    const std::span<const std::uint8_t> data =
        dataStart < bytes.size() ? bytes.subspan(dataStart) : std::span<const std::uint8_t>{};
    if (image.runLength) {
        expandRuns(data, pixelBytes, stored, image.damage);
    } else {
        const std::size_t n = std::min(stored.size(), data.size());
        if (n > 0) std::memcpy(stored.data(), data.data(), n);
        if (n < stored.size()) image.damage = "image data is truncated";
    }

    // Into bottom-up rows, left to right.
    image.pixels.resize(stored.size());
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::uint8_t* from = stored.data() + rowBytes * (image.topDown ? height - 1 - r : r);
        std::uint8_t* to = image.pixels.data() + rowBytes * r;
        if (!image.rightToLeft) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(to + std::size_t{x} * pixelBytes, from + std::size_t{width - 1 - x} * pixelBytes, pixelBytes);
    }
    result.image = std::move(image);
    return result;
}

}  // namespace ostrel
