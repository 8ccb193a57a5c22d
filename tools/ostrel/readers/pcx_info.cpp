/*
 * Turns an already parsed PCX header into five lines of text, working from the fields of `pcx`
 * alone.
 */
#include "readers/pcx_info.h"

#include <sstream>

namespace ostrel {

std::string describePcx(const PcxFile& pcx) {
    std::ostringstream out;
    // One-byte fields go through unsigned because a stream would print a std::uint8_t as a
    // character.
    out << "version: PCX " << unsigned(pcx.version) << ", encoding " << unsigned(pcx.encoding) << '\n';
    out << "image: " << pcx.width << " x " << pcx.height << ", window " << pcx.xMin << ", " << pcx.yMin << " to "
        << pcx.xMax << ", " << pcx.yMax << ", resolution " << pcx.hDpi << " x " << pcx.vDpi << " dpi\n";
    out << "pixels: " << unsigned(pcx.bitsPerPixel) << (pcx.bitsPerPixel == 1 ? " bit" : " bits") << " per pixel in "
        << unsigned(pcx.planes) << (pcx.planes == 1 ? " plane" : " planes") << ", " << pcx.bytesPerLine
        << " bytes per line and plane";
    // Four planes of 1 bit give indexBits() 4, so the shift prints 16 colours.
    if (pcx.trueColour())
        out << " (24-bit colour)";
    else
        out << " (" << (1u << pcx.indexBits()) << " colours)";
    out << '\n';
    // The order of the tests matters: a one-bit, one-plane file also passes the `<= 4` test, so
    // black and white must come before it.
    out << "palette: ";
    if (pcx.trueColour())
        out << "none";
    else if (pcx.indexBits() == 1 && pcx.planes == 1)
        out << "black and white";
    else if (pcx.indexBits() <= 4)
        out << "header, " << (1u << pcx.indexBits()) << " entries";
    else if (pcx.extendedPalette)
        out << "256 entries at the end of the file";
    else
        out << "none, shown in greys";
    out << ", palette info " << pcx.paletteInfo << '\n';
    out << "data: " << pcx.dataLength << " bytes at offset " << PcxHeaderBytes << '\n';
    return out.str();
}

}  // namespace ostrel
