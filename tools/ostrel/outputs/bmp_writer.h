// Packed 256-colour device-independent bitmaps (the memory image's layout:
// 40-byte header, 256 colour entries, rows bottom-up with a stride rounded up
// to 4 bytes) and BMP files made from them.
#pragma once

#include "outputs/output_file.h"
#include "readers/gif_file.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

constexpr std::uint32_t PackedDibHeadBytes = 1064;

inline std::uint32_t dibStride(std::uint32_t width) { return (width + 3) & ~3u; }

// The head of a packed 256-colour bitmap: header and colour table.
std::array<std::uint8_t, PackedDibHeadBytes> packedDibHead(std::uint32_t width, std::uint32_t height,
                                                           const std::array<Rgb, 256>& colours);

// A packed bitmap of the top-left `width` x `height` pixels of `dib` (itself
// `dibWidth` x `dibHeight`), with the colours given.
std::vector<std::uint8_t> cropPackedDib(std::span<const std::uint8_t> dib, std::uint32_t dibWidth,
                                        std::uint32_t dibHeight, std::uint32_t width, std::uint32_t height,
                                        const std::array<Rgb, 256>& colours);

// A BMP file: the 14-byte file header followed by the packed bitmap, whose
// pixels start `headBytes` into it (header and colour table).
std::vector<std::uint8_t> bmpFile(std::span<const std::uint8_t> packedDib,
                                  std::uint32_t headBytes = PackedDibHeadBytes);
// That file header alone, for writing the two parts without copying them
// into one.
std::array<std::uint8_t, 14> bmpFileHeader(std::size_t packedDibBytes, std::uint32_t headBytes = PackedDibHeadBytes);

// The one writer of BMP files: every BMP output (the 256-colour memory
// image, a picture's own 24- or 16-bit bitmap, resized or changed) is its
// packed bitmap behind the 14-byte file header. An error text, or empty.
std::string writeBmp(std::span<const std::uint8_t> packedDib, std::uint32_t headBytes, OutputSink& sink);

}  // namespace ostrel
