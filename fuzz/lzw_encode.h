// GIF LZW for the seed makers: pixels to codes to sub-blocks, and codes
// written exactly as given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// Data bytes framed as sub-blocks of at most 255, with the zero-length
// terminator when asked for.
inline Bytes subBlocks(const Bytes& packed, bool terminator) {
    Bytes out;
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n));
    }
    if (terminator) out.push_back(0);
    return out;
}

// GIF LZW of `pixels`, packed into sub-blocks with a terminator; a full
// table is restarted with a clear code. The end code, the terminator and the
// leading clear code can be left out.
inline Bytes encodeLzw(const Bytes& pixels, int minCodeSize, bool endCode = true, bool terminator = true,
                       bool leadingClear = true) {
    const int clear = 1 << minCodeSize;
    int codeSize = minCodeSize + 1, next = clear + 2;
    std::vector<int> table(4096 * 256, -1);
    Bytes packed;
    std::uint32_t bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += codeSize;
        while (count >= 8) {
            packed.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    if (leadingClear) put(clear);
    int prefix = -1;
    for (std::uint8_t p : pixels) {
        p = static_cast<std::uint8_t>(p & (clear - 1));
        if (prefix < 0) {
            prefix = p;
            continue;
        }
        const int known = table[static_cast<std::size_t>(prefix) * 256 + p];
        if (known >= 0) {
            prefix = known;
            continue;
        }
        put(prefix);
        if (next < 4096) {
            table[static_cast<std::size_t>(prefix) * 256 + p] = next++;
            if (next > (1 << codeSize) && codeSize < 12) ++codeSize;
        } else {
            put(clear);
            std::fill(table.begin(), table.end(), -1);
            codeSize = minCodeSize + 1;
            next = clear + 2;
        }
        prefix = p;
    }
    if (prefix >= 0) put(prefix);
    if (endCode) put(clear + 1);
    if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits));
    return subBlocks(packed, terminator);
}

// Codes of `width` bits written as given, in sub-blocks of 255.
inline Bytes rawCodes(const std::vector<int>& codes, const std::vector<int>& widths) {
    Bytes packed;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        bits |= static_cast<std::uint32_t>(codes[i]) << count;
        count += widths[i];
        while (count >= 8) {
            packed.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits));
    return subBlocks(packed, true);
}

}  // namespace fuzz
