// PNG encoding of RGB pixels (libpng).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

// `rgb` holds width x height triples, top row first. Returns an empty vector
// and sets `error` when the picture cannot be encoded.
std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                    std::uint32_t height, std::string& error);

}  // namespace ostrel
