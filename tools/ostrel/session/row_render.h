// Pictures whose rows are decoded whole before they are shown (PCX data
// expanded by the library, colour-mapped files from their readers): palette
// pictures through the memory image at every display depth, 24-bit ones
// straight onto true- and high-colour windows and reduced to the nearest
// colours of a fixed palette elsewhere.
#pragma once

#include "readers/gif_file.h"
#include "session/render.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostrel {

struct DecodedRows {
    std::uint32_t width = 0, height = 0;
    // One byte a pixel (indices into `colours`), or three (red, green,
    // blue) when `colours` is empty; rows from the top.
    std::span<const std::uint8_t> pixels;
    ColourTable colours;
};

// The rows of three bytes a pixel as the viewer's 24-bit bitmap: a 40-byte
// head, then blue, green, red rows bottom-up, each rounded up to 4 bytes.
std::vector<std::uint8_t> trueColourDibOf(const DecodedRows& rows);

// Shows the rows; `damage` goes with the picture.
RenderOutcome renderRows(const DecodedRows& rows, const RenderOptions& options, std::vector<std::string> damage,
                         const DisplayReady& displayReady = {}, const std::optional<ZoomRequest>& zoom = std::nullopt);

}  // namespace ostrel
