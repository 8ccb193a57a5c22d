// The palette fade of the 256-colour mode: the colours a picture shows
// loaded into the palette, and each step of the fade made by ZTFADEPAL.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel {

class PaletteFade {
public:
    // `rgb`: the picture as shown, width x height triples. Its first 236
    // colours are faded (a 256-colour picture holds at most that many
    // besides the 20 static colours); any others stay as they are.
    explicit PaletteFade(const std::vector<std::uint8_t>& rgb);
    ~PaletteFade();
    PaletteFade(const PaletteFade&) = delete;
    PaletteFade& operator=(const PaletteFade&) = delete;

    // The picture with its palette scaled by factor / 32 (the library makes
    // a colour byte of 0 a 1). Empty when the library's buffer cannot be had.
    std::vector<std::uint8_t> step(std::int32_t factor) const;

private:
    const std::vector<std::uint8_t>& rgb_;
    std::vector<std::uint32_t> colours_;  // 0xRRGGBB, in palette order
    std::vector<std::uint16_t> entry_;    // per pixel: its palette entry, 0xFFFF for none
    std::uint16_t block_ = 0;             // the 945-byte string buffer, in global memory
    std::uint32_t far_ = 0;
};

}  // namespace ostrel
