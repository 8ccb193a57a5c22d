// Palette pictures: the colours of a true-colour picture when 256 or fewer
// hold it, and rows of indices packed into 1, 2, 4 or 8 bits a pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace win16::png {

struct Palette {
    std::array<std::array<std::uint8_t, 4>, 256> rgba{};  // red, green, blue, alpha
    std::uint32_t count = 0;
};

// The picture's colours (bytesPerPixel 3: RGB, opaque; 4: RGBA) and each
// pixel's index among them (width x height, rows packed), when there are
// 256 or fewer; false otherwise. Colours that are not opaque come first, so
// that the tRNS chunk is short.
bool paletteOf(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
               int bytesPerPixel, Palette& palette, std::unique_ptr<std::uint8_t[]>& indices);

// The fewest bits a pixel (1, 2, 4 or 8) that number count colours.
int bitsForColours(std::uint32_t count);

// n indices, one a byte, packed bits a pixel with the leftmost pixel in the
// high bits and the last byte padded with zeros: (n * bits + 7) / 8 bytes.
// Only the low bits of each index are kept.
void packIndices(const std::uint8_t* indices, std::size_t n, int bits, std::uint8_t* out);

}  // namespace win16::png
