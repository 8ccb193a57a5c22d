// PNG encoding of RGB pixels (libpng), made for speed: a picture of 256
// colours or fewer (every window of a GIF at 256 colours or less, and most
// true-colour windows of one) is written as a palette PNG of 1, 2, 4 or 8
// bits a pixel, unfiltered; a picture of more colours as RGB with the cheap
// Sub filter. Both at a low zlib level, which on such pictures costs little
// in size.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

// Where encoded bytes go, in pieces.
using PngByteWriter = std::function<void(const std::uint8_t* data, std::size_t size)>;

// The colours of an RGB picture and each pixel's index among them, when it
// holds 256 colours or fewer; nothing otherwise. Colours are numbered in the
// order they first appear.
struct IndexedPicture {
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> indices;  // width x height, top row first
};
std::optional<IndexedPicture> indexColours(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                           std::uint32_t height);

// As indexColours, for a picture that is likely an 8-bit image shown
// through a colour table (as the true-colour and 256-colour windows show the
// memory image): pixel (x, y) is taken as index v, the byte at x of row y of
// `rows` (`stride` bytes apart, the picture's last row first, as in a
// bottom-up bitmap), when it is colours[v]. Every pixel is checked; nothing
// is returned when one differs. Only the colours used are kept.
std::optional<IndexedPicture> indexThroughTable(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                std::uint32_t height, const std::uint8_t* rows,
                                                std::size_t stride,
                                                const std::array<std::array<std::uint8_t, 3>, 256>& colours);

// `rgb` holds width x height triples, top row first; `indexed`, when given,
// the same picture as indices (else the colours are counted here). Returns
// an empty string on success, else why the picture cannot be encoded
// (nothing useful has then been written).
std::string writePng(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                     const PngByteWriter& write, const IndexedPicture* indexed = nullptr);

// As writePng, into memory: an empty vector, and `error` set, on failure.
std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                    std::uint32_t height, std::string& error);

}  // namespace ostrel
