// PNG outputs: every PNG a command writes (windows, zoomed windows, resized
// copies, swatches) goes through the one PNG writer into the output's sink.
#pragma once

#include "outputs/output_file.h"
#include "outputs/png_writer.h"

#include <cstdint>
#include <span>
#include <string>

namespace ostrel {

// writePng of the RGB picture into `sink`; an error text, or empty.
std::string writePngOutput(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                           OutputSink& sink, const IndexedPicture* indexed = nullptr);

}  // namespace ostrel
