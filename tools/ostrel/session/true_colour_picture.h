// Pictures made into the viewer's 24-bit bitmap: the pixels of a Targa
// file (16-bit words repacked row by row through the library first), or
// the RGB pixels of a decoded GIF image.
#pragma once

#include "base/pixel_packing.h"
#include "readers/targa_file.h"
#include "session/true_colour_bitmap.h"

#include <cstdint>
#include <span>
#include <string>

namespace ostrel {

// The widest 16-bit row the library repacks: 9602 pixels fill its
// 19204-byte row buffer.
constexpr std::uint32_t MaxRepackWidth = 9602;

// Fills `bitmap24` from the image. A 16-bit image first goes into `words`, a
// 16-bit bitmap, and is repacked there to 5-5-5 with TGA565, TGA655 or
// TGA664; its 5-bit levels become v × 255 / 31. 32-bit pixels lose their
// alpha. An error text when it cannot be done.
std::string loadTarga(const TargaImage& image, Packing packing, TrueColourBitmap& words, TrueColourBitmap& bitmap24);

// Fills `bitmap24` from RGB triples, top row first.
std::string loadRgb(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                    TrueColourBitmap& bitmap24);

}  // namespace ostrel
