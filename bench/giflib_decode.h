// The reference decoder: giflib's DGifGetLine decoding the first image of a
// GIF file held in memory, each line placed in its row of a frame buffer
// (interlaced files included), and optionally expanded to 24-bit BGR through
// the image's colour map, as a true-colour viewer built on giflib would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bench {

struct GiflibTarget {
    int width = 0, height = 0;        // what the image descriptor must say
    std::uint8_t* indices = nullptr;  // width × height bytes, rows top down, `indexStride` apart
    std::size_t indexStride = 0;
    std::uint8_t* bgr = nullptr;  // optional: 3 bytes a pixel, rows `bgrStride` apart;
    std::size_t bgrStride = 0;    // each row needs one byte of room after its last pixel
};

// Decodes from the file's bytes (an in-memory copy, so that giflib pays for
// no file reads at all). Returns false, with giflib's reason, on failure.
bool giflibDecode(std::span<const std::uint8_t> file, const GiflibTarget& target, std::string& error);

}  // namespace bench
