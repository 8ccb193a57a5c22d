/*
 * Holds the fixed colour tables and the slow half of nearest-colour matching, whose fast half is
 * inline in the header. Setting candidates sorts them and empties the cache; a look-up that misses
 * then searches them all and overwrites its cache cell. Before candidates are set the cache has no
 * cells, and each look-up is a plain search that gives slot 0.
 */
#include "gdi/colours.h"

#include <algorithm>

namespace win16::gdi {

const Rgb kVgaColours[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

const Rgb kStaticColours[20] = {
    // slots 0-9
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {192, 220, 192},
    {166, 202, 240},
    // slots 246-255
    {255, 251, 240},
    {160, 160, 164},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
};


void NearestColour::setCandidates(const uint8_t* slots, const Rgb* colours, int count) {
    count_ = std::clamp(count, 0, 256);
    for (int i = 0; i < count_; ++i) candidates_[i] = Candidate{slots[i], colours[i].r, colours[i].g, colours[i].b};
    std::sort(candidates_, candidates_ + count_,
              [](const Candidate& a, const Candidate& b) { return a.slot < b.slot; });
    // Answers for the old candidates would be wrong now. Keys use 24 bits, so none equals kEmpty.
    keys_.assign(kCacheSize, kEmpty);
    answers_.assign(kCacheSize, 0);
}

uint8_t NearestColour::search(uint8_t r, uint8_t g, uint8_t b) const {
    uint32_t best = UINT32_MAX;
    uint8_t bestSlot = 0;
    for (int i = 0; i < count_; ++i) {
        const Candidate& c = candidates_[i];
        const int dr = c.r - r, dg = c.g - g, db = c.b - b;
        // At most 3 * 255 * 255 = 195075, so the first candidate always beats the starting value.
        const uint32_t d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
        if (d < best) {  // candidates are in slot order: ties keep the lower slot
            best = d;
            bestSlot = c.slot;
        }
    }
    return bestSlot;
}

// Evicting another colour from the cell costs only a later search. Key 0x102030 unpacks to 16, 32,
// 48.
uint8_t NearestColour::remember(uint32_t key, uint32_t at) {
    answers_[at] = search(static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key));
    keys_[at] = key;
    return answers_[at];
}

}  // namespace win16::gdi
