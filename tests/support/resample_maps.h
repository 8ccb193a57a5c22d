// Column maps for the row resamplers' tests: those of a scale, and uneven
// ones that mix small steps with jumps, as entries of `factor` bytes a
// column (3 at 24 bits, 1 at 4).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace testsupport {

// Entry i of a row of `to` pixels from `from`: factor times i * from / to,
// plus `offset`.
inline std::vector<std::uint16_t> scaleMap(std::uint32_t to, std::uint32_t from, std::uint32_t factor,
                                           std::uint32_t offset = 0) {
    std::vector<std::uint16_t> map(to);
    for (std::uint32_t i = 0; i < to; ++i) map[i] = std::uint16_t(offset + factor * (std::uint64_t{i} * from / to));
    return map;
}

// Steps of 0 to 2 columns, and in `jumps` of `outOf` steps at random a jump
// of `jump` to `jump + spread` columns: groups that fit a vector window and
// groups that do not, side by side.
struct Unevenness {
    std::uint32_t seed, jumps, outOf, jump, spread;
};
inline std::vector<std::uint16_t> unevenMap(std::uint32_t to, std::uint32_t factor, const Unevenness& u) {
    std::mt19937 random(u.seed);
    std::vector<std::uint16_t> map(to);
    std::uint32_t column = 0;
    for (std::uint32_t i = 0; i < to; ++i) {
        map[i] = std::uint16_t(factor * column);
        column += random() % u.outOf < u.outOf - u.jumps ? random() % 3 : u.jump + random() % (u.spread + 1);
    }
    return map;
}

}  // namespace testsupport
