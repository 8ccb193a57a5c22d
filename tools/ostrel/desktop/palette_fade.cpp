/*
 * Fades a picture by its palette. The constructor numbers the distinct colours in the order the
 * pixels first show them, loads them into the library's table and locks a global buffer. Each step
 * has ZTFADEPAL fill that buffer, then repaints the numbered pixels from its four-byte records.
 * The picture is held by reference, so it must outlive the object at an unchanged size.
 */
#include "desktop/palette_fade.h"

#include <rastel/rastel.h>
#include <win16/win16.h>

#include <algorithm>
#include <unordered_map>

namespace ostrel {
namespace {

constexpr std::size_t FadedEntries = 236;
constexpr std::uint32_t FadeBytes = FadedEntries * 4 + 1;

}  // namespace

PaletteFade::PaletteFade(const std::vector<std::uint8_t>& rgb) : rgb_(rgb) {
    std::unordered_map<std::uint32_t, std::uint16_t> index;
    entry_.resize(rgb.size() / 3, 0xFFFF);
    for (std::size_t p = 0; p < entry_.size(); ++p) {
        const std::uint32_t c = std::uint32_t{rgb[3 * p]} << 16 | std::uint32_t{rgb[3 * p + 1]} << 8 | rgb[3 * p + 2];
        auto [at, added] = index.try_emplace(c, static_cast<std::uint16_t>(colours_.size()));
        if (added) {
            if (colours_.size() == FadedEntries) {
                // A colour past the 236th is forgotten again, so its later pixels miss too; kept,
                // it would hand them entry 236, whose record starts at byte 944, the buffer's
                // last.
                index.erase(at);
                continue;
            }
            colours_.push_back(c);
        }
        entry_[p] = at->second;
    }
    for (std::size_t i = 0; i < FadedEntries; ++i) {
        const std::uint32_t c = i < colours_.size() ? colours_[i] : 0;
        SAVEDACTBL24(static_cast<std::int16_t>(c >> 16), static_cast<std::int16_t>((c >> 8) & 0xFF),
                     static_cast<std::int16_t>(c & 0xFF), static_cast<std::int16_t>(i));
    }
    block_ = GlobalAlloc(GHND, FadeBytes);
    if (block_) far_ = GlobalLock(block_);
}

PaletteFade::~PaletteFade() {
    if (far_) GlobalUnlock(block_);
    if (block_) GlobalFree(block_);
}

std::vector<std::uint8_t> PaletteFade::step(std::int32_t factor) const {
    // The call hands back the buffer's own address when it succeeds.
    if (!far_ || ZTFADEPAL(far_, factor, 0) != far_) return {};
    const std::uint8_t* records = Win16Resolve(far_, FadeBytes);
    if (!records) return {};
    std::vector<std::uint8_t> out = rgb_;
    for (std::size_t p = 0; p < entry_.size(); ++p) {
        const std::uint16_t e = entry_[p];
        if (e == 0xFFFF) continue;
        std::copy(records + 4 * e, records + 4 * e + 3, out.begin() + static_cast<std::ptrdiff_t>(3 * p));
    }
    return out;
}

}  // namespace ostrel
