// Repacking of one row of 16-bit pixels into 5-5-5: from 5-6-5, 6-5-5 or
// 6-6-4, keeping the most significant bits of each field. The whole stride
// is rewritten, so the padding word of an odd width is rewritten too.
#include <rastel/rastel.h>


#include "adjust/row_exchange.h"

namespace {

std::uint16_t from565(std::uint16_t w) { return static_cast<std::uint16_t>(((w >> 1) & 0x7FE0) | (w & 0x001F)); }
std::uint16_t from655(std::uint16_t w) { return static_cast<std::uint16_t>(((w >> 1) & 0x7C00) | (w & 0x03FF)); }
std::uint16_t from664(std::uint16_t w) {
    return static_cast<std::uint16_t>(((w >> 1) & 0x7C00) | (w & 0x03E0) | ((w & 0x000F) << 1));
}

// Words are stored low byte first. `passLowByte`: the conversion leaves its
// last low byte in TransparentIndex, as the 24-bit transforms leave theirs.
template <std::uint16_t (*Repack)(std::uint16_t)>
void repackRow(std::int16_t width, std::int16_t row, bool passLowByte) {
    rastel::exchangeRows(rastel::stride16(width), row, 1, [&](std::uint8_t* bytes, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; i += 2) {
            const auto w = static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8);
            const std::uint16_t out = Repack(w);
            bytes[i] = static_cast<std::uint8_t>(out);
            bytes[i + 1] = static_cast<std::uint8_t>(out >> 8);
        }
        if (passLowByte) rastel::State.TransparentIndex = bytes[count - 2];
    });
}

}  // namespace

extern "C" {

int16_t TGA565(int16_t width, int16_t row) {
    repackRow<from565>(width, row, true);
    return 0;
}

int16_t TGA655(int16_t width, int16_t row) {
    repackRow<from655>(width, row, false);
    return 0;
}

int16_t TGA664(int16_t width, int16_t row) {
    repackRow<from664>(width, row, true);
    return 0;
}

}  // extern "C"
