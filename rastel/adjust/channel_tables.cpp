/*
 * Maps a 24-bit row in place through three channel tables, in blocks and then by single pixels,
 * and leaves the final pixel's last mapped value in the shared State.
 */
#include "adjust/channel_tables.h"

#include <cstring>

#include "engine_state.h"

namespace rastel {

void applyChannelTables(std::uint8_t* pixels, std::int32_t width, const ChannelTables& tables) {
    if (width <= 0 || tables.lastChannel < 0) return;
    const std::uint8_t* b = tables.level[0].data();
    const std::uint8_t* g = tables.level[1].data();
    const std::uint8_t* r = tables.level[2].data();
    std::uint8_t* p = pixels;
    std::uint8_t* const end = pixels + 3 * static_cast<std::size_t>(width);
    // Four pixels are three 32-bit words: fewer loads and stores than bytes.
    for (; end - p >= 12; p += 12) {
        std::uint32_t w[3];
        std::memcpy(w, p, 12);
        // The channels shift by one byte per word: b g r b, g r b g, r b g r. Taking the lowest
        // byte as the first assumes little-endian memory.
        const std::uint32_t w0 = std::uint32_t{b[w[0] & 0xFF]} | std::uint32_t{g[(w[0] >> 8) & 0xFF]} << 8 |
                                 std::uint32_t{r[(w[0] >> 16) & 0xFF]} << 16 | std::uint32_t{b[w[0] >> 24]} << 24;
        const std::uint32_t w1 = std::uint32_t{g[w[1] & 0xFF]} | std::uint32_t{r[(w[1] >> 8) & 0xFF]} << 8 |
                                 std::uint32_t{b[(w[1] >> 16) & 0xFF]} << 16 | std::uint32_t{g[w[1] >> 24]} << 24;
        const std::uint32_t w2 = std::uint32_t{r[w[2] & 0xFF]} | std::uint32_t{b[(w[2] >> 8) & 0xFF]} << 8 |
                                 std::uint32_t{g[(w[2] >> 16) & 0xFF]} << 16 | std::uint32_t{r[w[2] >> 24]} << 24;
        w[0] = w0;
        w[1] = w1;
        w[2] = w2;
        std::memcpy(p, w, 12);
    }
    // At most three pixels remain: width 6 gives one block and two pixels here.
    for (; p < end; p += 3) {
        p[0] = b[p[0]];
        p[1] = g[p[1]];
        p[2] = r[p[2]];
    }
    // With lastChannel 2 this is end[-1], the final pixel's mapped red.
    State.TransparentIndex = end[tables.lastChannel - 3];
}

}  // namespace rastel
