/*
 * Writes a parsed GifFile as text: the header values, one line for each stored frame, and at most
 * one warning at the end. Nothing is read from the file again, so the text shows just what
 * parseGif kept.
 */
#include "readers/gif_info.h"

#include <sstream>

namespace ostrel {
namespace {

std::string tableText(const std::optional<ColourTable>& table, bool sorted) {
    if (!table) return "none";
    return std::to_string(table->size()) + " entries" + (sorted ? ", sorted" : "");
}

}  // namespace

std::string describeGif(const GifFile& gif) {
    std::ostringstream out;
    out << "version: GIF" << gif.version << '\n';
    // The byte fields are converted to unsigned because a stream prints an 8-bit integer as a
    // character: 65 would come out as "A".
    out << "logical screen: " << gif.screenWidth << " x " << gif.screenHeight << ", background index "
        << unsigned(gif.backgroundIndex) << ", colour resolution " << unsigned(gif.colourResolution)
        << " bits, aspect byte " << unsigned(gif.aspectByte) << '\n';
    out << "global colour table: " << tableText(gif.globalTable, gif.globalTableSorted) << '\n';
    if (gif.moreFramesThanRead)
        out << "frames: more than " << MaxGifFrames << " (the first " << gif.frames.size() << " are listed)\n";
    else
        out << "frames: " << gif.frames.size() << '\n';
    for (std::size_t i = 0; i < gif.frames.size(); ++i) {
        const GifFrame& f = gif.frames[i];
        out << "frame " << i << ": position " << f.left << ", " << f.top << ", size " << f.width << " x " << f.height
            << ", interlaced " << (f.interlaced ? "yes" : "no") << ", local colour table "
            << tableText(f.localTable, f.localTableSorted) << ", transparent index ";
        // Tests whether an index is present, not its value, since 0 is a valid transparent index.
        if (f.transparentIndex)
            out << unsigned(*f.transparentIndex);
        else
            out << "none";
        out << ", disposal " << unsigned(f.disposal) << ", delay " << f.delayCentiseconds << " cs, code size "
            << unsigned(f.minCodeSize) << ", data " << f.dataLength << " bytes at offset " << f.dataOffset;
        if (f.dataTruncated) out << " (truncated)";
        out << '\n';
    }
    // An early stop also leaves hasTrailer false, so it is tested first and its reason replaces
    // the plain trailer warning.
    if (!gif.stoppedEarly.empty())
        out << "warning: reading stopped: " << gif.stoppedEarly << '\n';
    else if (!gif.hasTrailer)
        out << "warning: no trailer\n";
    return out.str();
}

}  // namespace ostrel
