// Little-endian fields of file headers. The caller has checked that the
// bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrel {

inline std::uint16_t littleWord(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

inline std::uint32_t littleLong(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

}  // namespace ostrel
