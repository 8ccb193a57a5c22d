/*
 * Parses the whole file with ostrel::parseGif and copies what describes its first frame into a
 * GifLayout. A failed parse, a file without frames or truncated first-frame data returns false
 * with a reason and leaves `out` unchanged.
 */
#include "gif_layout.h"

#include <algorithm>

namespace bench {

bool readGifLayout(std::span<const std::uint8_t> bytes, GifLayout& out, std::string& error) {
    ostrel::GifParseResult parsed = ostrel::parseGif(bytes);
    if (!parsed.file) {
        error = parsed.error;
        return false;
    }
    const ostrel::GifFile& gif = *parsed.file;
    if (gif.frames.empty()) {
        error = "the file holds no image";
        if (!gif.stoppedEarly.empty()) error += " (" + gif.stoppedEarly + ")";
        return false;
    }
    const ostrel::GifFrame& frame = gif.frames.front();
    if (frame.dataTruncated) {
        error = "the first image's data is cut short";
        return false;
    }
    out.width = frame.width;
    out.height = frame.height;
    out.interlaced = frame.interlaced;
    out.minCodeSize = frame.minCodeSize;
    out.dataOffset = frame.dataOffset;
    out.dataLength = frame.dataLength;
    ostrel::ColourTable colours = ostrel::frameColours(gif, frame);
    // Clearing first leaves black after a shorter table: 16 colours fill entries 0 to 15 only.
    out.colours = {};
    std::copy_n(colours.begin(), std::min<std::size_t>(colours.size(), 256), out.colours.begin());
    return true;
}

}  // namespace bench
