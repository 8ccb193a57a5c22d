// A byte-to-byte table for each channel of a 24-bit row (blue, green, red),
// through which a per-channel level mapping is applied to a row in one pass.
#pragma once

#include <array>
#include <cstdint>

namespace rastel {

struct ChannelTables {
    std::array<std::array<std::uint8_t, 256>, 3> level;  // blue, green, red
    // The channel written last in each pixel, -1 when no channel changes:
    // the transforms leave the last value they computed in TransparentIndex.
    int lastChannel = -1;
};

// Maps bytes 0..2 of each of `width` pixels at `pixels` through the tables
// and leaves the last computed value in TransparentIndex. Bytes after the
// last pixel are not touched.
void applyChannelTables(std::uint8_t* pixels, std::int32_t width, const ChannelTables& tables);

}  // namespace rastel
