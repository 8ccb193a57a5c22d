// Brightness and contrast of one row of the viewer's 24-bit bitmap. Both are
// level mappings per channel, made into tables once per call.
#include <rastel/rastel.h>

#include <algorithm>
#include <array>

#include "adjust/channel_tables.h"
#include "adjust/row_exchange.h"

namespace {

using rastel::ChannelTables;

// Channels not selected keep their levels.
template <class Level>
ChannelTables makeTables(int channelMask, Level level) {
    std::array<std::uint8_t, 256> mapped, same;
    for (std::uint32_t v = 0; v < 256; ++v) {
        mapped[v] = static_cast<std::uint8_t>(level(v));
        same[v] = static_cast<std::uint8_t>(v);
    }
    ChannelTables t;
    for (int c = 0; c < 3; ++c) {
        const bool selected = (channelMask >> c) & 1;
        if (selected) t.lastChannel = c;
        t.level[c] = selected ? mapped : same;
    }
    return t;
}

ChannelTables brightnessTables(std::uint32_t percent, int channelMask) {
    return makeTables(channelMask,
                      [percent](std::uint32_t v) { return std::min<std::uint32_t>(v * percent / 100, 255); });
}

// 127 and 128 are the fixed points of both halves. From 100 up the levels
// are pushed away from the middle; below 100 they are drawn towards it,
// on every channel whatever the mask says.
ChannelTables contrastTables(std::uint32_t percent, int channelMask) {
    if (percent >= 100) {
        const std::uint32_t a = percent - 100;
        return makeTables(channelMask, [a](std::uint32_t v) {
            if (v >= 128) return std::min<std::uint32_t>(v + (v - 128) * a / 100, 255);
            const std::uint32_t down = (127 - v) * a / 100;
            return down >= v ? 0 : v - down;
        });
    }
    return makeTables(7, [percent](std::uint32_t v) {
        if (v >= 128) return v - (v - 128) * percent / 100;
        return v + (127 - v) * percent / 100;
    });
}

void adjustRow(std::int16_t width, std::int16_t row, const ChannelTables& tables) {
    rastel::exchangeRows(rastel::stride24(width), row, 1,
                         [&](std::uint8_t* bytes, std::uint32_t) { rastel::applyChannelTables(bytes, width, tables); });
}

// Brightness in 16-bit lanes over runs of 16 pixels, which the compiler
// does with vector instructions: per byte of the run a factor (100 for a
// channel that keeps its level) and the first level that reaches 255.
// Below that level v × percent stays under 25500, so it fits 16 bits.
constexpr int kLanePixels = 16, kLaneBytes = 3 * kLanePixels;

struct BrightnessLanes {
    std::uint16_t factor[kLaneBytes], saturated[kLaneBytes];
};

BrightnessLanes brightnessLanes(std::uint32_t percent, int channelMask) {
    BrightnessLanes l;
    const std::uint32_t first = percent == 0 ? 256 : std::min<std::uint32_t>((25500 + percent - 1) / percent, 256);
    for (int j = 0; j < kLaneBytes; ++j) {
        const bool selected = (channelMask >> (j % 3)) & 1;
        l.factor[j] = static_cast<std::uint16_t>(selected ? percent : 100);
        l.saturated[j] = static_cast<std::uint16_t>(selected ? first : 256);
    }
    return l;
}

void brightenRuns(std::uint8_t* p, std::int32_t runs, const BrightnessLanes& l) {
    for (std::int32_t k = 0; k < runs; ++k, p += kLaneBytes)
        for (int j = 0; j < kLaneBytes; ++j) {
            const std::uint16_t v = p[j];
            const auto below = static_cast<std::uint16_t>(std::min<std::uint16_t>(v, l.saturated[j] - 1));
            const auto scaled = static_cast<std::uint16_t>(static_cast<std::uint16_t>(below * l.factor[j]) / 100);
            p[j] = static_cast<std::uint8_t>(v >= l.saturated[j] ? 255 : scaled);
        }
}

void brightenRow(std::int16_t width, std::int16_t row, std::uint16_t percent, int channelMask) {
    const ChannelTables tables = brightnessTables(percent, channelMask);
    if (tables.lastChannel < 0) {  // no channel changes
        adjustRow(width, row, tables);
        return;
    }
    const BrightnessLanes lanes = brightnessLanes(percent, channelMask);
    rastel::exchangeRows(rastel::stride24(width), row, 1, [&](std::uint8_t* bytes, std::uint32_t) {
        const std::int32_t runs = width / kLanePixels;
        brightenRuns(bytes, runs, lanes);
        rastel::applyChannelTables(bytes + kLaneBytes * runs, width - kLanePixels * runs, tables);
        rastel::State.TransparentIndex = bytes[3 * (width - 1) + tables.lastChannel];
    });
}

}  // namespace

extern "C" {

int16_t ZTBRIGHTNESS(int16_t width, int16_t row, uint16_t percent, int16_t channelMask) {
    brightenRow(width, row, percent, channelMask);
    return 0;
}

int16_t ZTCONTRAST(int16_t width, int16_t row, uint16_t percent, int16_t channelMask) {
    adjustRow(width, row, contrastTables(percent, channelMask));
    return 0;
}

}  // extern "C"
