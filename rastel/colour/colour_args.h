// How the colour exports read their 16-bit arguments. A palette entry is
// taken modulo 256 (a look-up table index modulo 512, in lookup_tables.cpp):
// a bad index can pick the wrong entry but never leave the table.
#pragma once

#include <cstdint>

namespace rastel::colour {

inline constexpr unsigned kEntries = 256;
inline constexpr unsigned kXHalf = 256;  // start of the X half of a look-up table

inline std::uint8_t entryOf(std::int16_t index) { return static_cast<std::uint8_t>(index); }
inline std::uint8_t lowByte(std::int16_t value) { return static_cast<std::uint8_t>(value); }

}  // namespace rastel::colour
