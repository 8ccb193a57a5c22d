/*
 * Wraps the sink's write in a byte writer for writePng, so encoded pieces reach the output without
 * a buffer here.
 */
#include "outputs/png_output.h"

namespace ostrel {

std::string writePngOutput(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                           OutputSink& sink, const IndexedPicture* indexed) {
    return writePng(
        rgb, width, height, [&sink](const std::uint8_t* data, std::size_t size) { sink.write(data, size); }, indexed);
}

}  // namespace ostrel
