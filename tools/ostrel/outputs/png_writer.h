// PNG files of the viewer stand-in's windows, encoded by the platform's PNG
// encoder (Win16EncodePng): a picture of 256 colours or fewer becomes a
// palette PNG of 1, 2, 4 or 8 bits a pixel, others RGB with filters chosen
// row group by row group.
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

// A picture as palette colours and each pixel's index among them.
struct IndexedPicture {
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> indices;  // width x height, top row first
};

// The colours of an RGB picture, for one that is likely an 8-bit image shown
// through a colour table (as the true-colour and 256-colour windows show the
// memory image): pixel (x, y) is taken as index v, the byte at x of row y of
// `rows` (`stride` bytes apart, the picture's last row first, as in a
// bottom-up bitmap), when it is colours[v]. Every pixel is checked; nothing
// is returned when one differs. Sixteen colours used or fewer are renumbered
// to only those (fewer bits a pixel); with more, the indices stay and the
// table is kept up to the last colour used.
std::optional<IndexedPicture> indexThroughTable(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                std::uint32_t height, const std::uint8_t* rows, std::size_t stride,
                                                const std::array<std::array<std::uint8_t, 3>, 256>& colours);

// `rgb` holds width x height triples, top row first; `indexed`, when given,
// the same picture as indices (else the encoder counts the colours). Returns
// an empty string on success, else why the picture cannot be encoded
// (nothing useful has then been written).
std::string writePng(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                     const PngByteWriter& write, const IndexedPicture* indexed = nullptr);

// As writePng for RGBA pixels (width x height quads, not premultiplied, top
// row first): a palette PNG with a tRNS chunk for 256 colours or fewer, RGB
// where every pixel is opaque, else RGBA.
std::string writeRgbaPng(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                         const PngByteWriter& write);

// As writePng, into memory: an empty vector, and `error` set, on failure.
std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                                    std::string& error);

}  // namespace ostrel
