// Which reader a file goes to, by its first bytes and never by its name.
#pragma once

#include <cstdint>
#include <span>

namespace ostrel {

enum class ImageKind { Gif, Pcx, Unknown };

// "GIF" (or as much of it as the file holds, an empty file included) for
// GIF, the byte 0x0A for PCX.
ImageKind imageKind(std::span<const std::uint8_t> bytes);

}  // namespace ostrel
