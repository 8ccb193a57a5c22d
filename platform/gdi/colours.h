// Fixed colours of the display modes, 5-6-5 packing and nearest-colour search.
#pragma once

#include <cstdint>
#include <vector>

namespace win16::gdi {

struct Rgb {
    uint8_t r, g, b;
};

// The 16 colours of a 4-bit display, by index.
extern const Rgb kVgaColours[16];
// The 20 static colours of an 8-bit display's system palette: slots 0-9 are
// entries 0-9, slots 246-255 entries 10-19.
extern const Rgb kStaticColours[20];

inline bool isStaticSlot(int slot) { return slot < 10 || slot > 245; }
inline Rgb staticColour(int slot) { return kStaticColours[slot < 10 ? slot : slot - 236]; }

inline uint16_t pack565(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
inline Rgb expand565(uint16_t p) {
    const uint8_t r5 = p >> 11, g6 = (p >> 5) & 0x3F, b5 = p & 0x1F;
    return Rgb{static_cast<uint8_t>((r5 << 3) | (r5 >> 2)), static_cast<uint8_t>((g6 << 2) | (g6 >> 4)),
               static_cast<uint8_t>((b5 << 3) | (b5 >> 2))};
}

// Nearest colour (least sum of squared differences, lowest index on ties)
// among a set of candidate palette slots, remembered in a direct-mapped
// cache keyed by the full colour, so repeated colours cost one look-up and
// the answer is always the exact nearest.
class NearestColour {
public:
    // Replaces the candidates and forgets every remembered answer.
    void setCandidates(const uint8_t* slots, const Rgb* colours, int count);
    // Inline, as the row conversions call it for every run of one colour;
    // a colour not remembered is searched out of line.
    uint8_t find(uint8_t r, uint8_t g, uint8_t b) {
        if (keys_.empty()) return search(r, g, b);
        const uint32_t key = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
        const uint32_t at = cacheIndex(key);
        if (keys_[at] != key) return remember(key, at);
        return answers_[at];
    }

private:
    static constexpr int kCacheBits = 16;
    static constexpr uint32_t kCacheSize = 1u << kCacheBits;
    // Multiplicative hashing spreads the neighbouring colours of gradients
    // over the whole cache instead of piling them into one cell.
    static uint32_t cacheIndex(uint32_t key) { return (key * 2654435761u) >> (32 - kCacheBits); }

    uint8_t search(uint8_t r, uint8_t g, uint8_t b) const;
    uint8_t remember(uint32_t key, uint32_t at);

    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    struct Candidate {
        uint8_t slot, r, g, b;
    };
    Candidate candidates_[256]{};
    int count_ = 0;
    std::vector<uint32_t> keys_;  // colour 0x00RRGGBB, or kEmpty
    std::vector<uint8_t> answers_;
};

}  // namespace win16::gdi
