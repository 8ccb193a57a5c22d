// Palette fade records and the label string, assembled at the start of the
// TGA buffer and handed to the viewer's string with lstrcpy.
#include <rastel/rastel.h>
#include <win16/memory.h>

#include "engine_state.h"

namespace {

using rastel::State;

constexpr int kFadeEntries = 236;  // the palette between the 20 static colours
constexpr std::uint32_t kFadeBytes = 4 * kFadeEntries + 1;
constexpr std::uint32_t kLabelBytes = 4;
constexpr std::uint8_t kNoCollapse = 4;  // PC_NOCOLLAPSE

// The factor is in 32nds; only the low byte of the scaled value remains,
// and 0 becomes 1 so that the records hold no zero byte.
std::uint8_t fade(std::uint8_t component, std::uint32_t factor) {
    const auto scaled = static_cast<std::uint8_t>((component * factor) >> 5);
    return scaled == 0 ? 1 : scaled;
}

}  // namespace

extern "C" {

// A destination that cannot hold the whole output gets nothing, and 0.
RastelFarPtr ZTFADEPAL(RastelFarPtr destination, int32_t factor, int16_t start) {
    if (!Win16Covers(destination, kFadeBytes)) return 0;
    const unsigned first = static_cast<std::uint8_t>(start);
    const unsigned last = (first + kFadeEntries - 1) & 0xFF;
    const auto scale = static_cast<std::uint32_t>(factor);
    std::uint8_t* out = State.TgaBuffer;
    // A range that would wrap past entry 255 gives no records.
    if (first <= last) {
        for (unsigned i = first; i <= last; ++i) {
            *out++ = fade(State.DacRed[i], scale);
            *out++ = fade(State.DacGreen[i], scale);
            *out++ = fade(State.DacBlue[i], scale);
            *out++ = kNoCollapse;
        }
    }
    *out = 0;
    return lstrcpy(destination, rastel::bufferAddresses().TgaBuffer);
}

// "ZT" and the byte that the TGA buffer's previous user left at offset 2.
RastelFarPtr MODIFYZTSTR(RastelFarPtr destination) {
    if (!Win16Covers(destination, kLabelBytes)) return 0;
    State.TgaBuffer[0] = 'Z';
    State.TgaBuffer[1] = 'T';
    State.TgaBuffer[3] = 0;
    return lstrcpy(destination, rastel::bufferAddresses().TgaBuffer);
}

}  // extern "C"
