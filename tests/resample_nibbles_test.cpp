// The 16-colour resampler's vector way against the plain one: the same bytes
// for maps of every kind of scale (the shuffles, the groups too far apart
// for them, and maps that change between the two), every piece length from
// 0 to 200, every first entry and both nibbles of the first source byte;
// nothing written after the piece's bytes, nothing read past its source
// bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/resample_nibbles.h"
#include "support/resample_maps.h"

namespace {

using testsupport::scaleMap;

// Steps of 0 to 2 columns and jumps of 20 to 40: groups that fit the window
// and groups that do not, side by side.
std::vector<std::uint16_t> unevenMap(std::uint32_t to) { return testsupport::unevenMap(to, 1, {16, 2, 20, 20, 20}); }

// The piece's source bytes in a buffer of their own, so that the sanitizer
// sees a read past them; the output with guard bytes after it. Pixel j is
// source pixel phase + map[j] - map[0], as a piece from its first column.
void expectSameAsPlain(const std::uint16_t* map, std::uint32_t count, unsigned phase) {
    const std::uint32_t start = count ? phase - map[0] : 0;
    const std::uint32_t readable = count ? (start + map[count - 1]) / 2 + 1 : 0;
    std::unique_ptr<std::uint8_t[]> src(new std::uint8_t[readable]);
    for (std::uint32_t b = 0; b < readable; ++b) src[b] = std::uint8_t(b * 37 + 11);
    constexpr std::size_t kGuard = 24;
    const std::size_t bytes = (count + 1) / 2;
    std::vector<std::uint8_t> plain(bytes + kGuard, 0xEE), vector(bytes + kGuard, 0xEE);
    rastel::resampleNibblesPlain(map, count, start, src.get(), readable, plain.data());
    rastel::resampleNibblesAvx2(map, count, start, src.get(), readable, vector.data());
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t q = start + map[j];
        const unsigned want = (src[q / 2] >> (q % 2 ? 0 : 4)) & 15;
        ASSERT_EQ((plain[j / 2] >> (j % 2 ? 0 : 4)) & 15, want) << "plain way, pixel " << j;
    }
    if (count % 2) {
        ASSERT_EQ(plain[count / 2] & 15, 0) << "plain way, the odd last pixel's low nibble";
    }
    for (std::size_t at = bytes; at < plain.size(); ++at) ASSERT_EQ(plain[at], 0xEE) << "plain way, byte " << at;
    ASSERT_EQ(vector, plain) << count << " pixels";
}

class ResampleNibbles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rastel::avx2NibbleResampleAvailable())
            GTEST_SKIP() << "no AVX2 on this processor: the 16-colour resampler's avx2 path is not tested";
    }
};

TEST_F(ResampleNibbles, EveryScaleLengthFirstEntryAndPhase) {
    struct Scale {
        std::uint32_t to, from;
    } scales[] = {{203, 406}, {203, 203}, {203, 70}, {203, 400}, {203, 420}, {203, 609}, {203, 300}, {203, 271}};
    for (const Scale& s : scales) {
        const std::vector<std::uint16_t> map = scaleMap(s.to, s.from, 1);
        for (unsigned phase = 0; phase < 2; ++phase)
            for (std::uint32_t first = 0; first < 3; ++first)
                for (std::uint32_t count = 0; count <= 200; ++count) {
                    SCOPED_TRACE(::testing::Message() << s.to << " from " << s.from << ", from pixel " << first
                                                      << ", phase " << phase);
                    expectSameAsPlain(map.data() + first, count, phase);
                }
    }
}

TEST_F(ResampleNibbles, GroupsNearAndFarApart) {
    const std::vector<std::uint16_t> map = unevenMap(203);
    for (unsigned phase = 0; phase < 2; ++phase)
        for (std::uint32_t first = 0; first < 3; ++first)
            for (std::uint32_t count = 0; count <= 200; ++count) {
                SCOPED_TRACE(::testing::Message() << "from pixel " << first << ", phase " << phase);
                expectSameAsPlain(map.data() + first, count, phase);
            }
}

TEST_F(ResampleNibbles, EntriesNearTheTopOfTheMap) {
    // Entries close to 65535: the positions are taken in 16 bits, less the
    // piece's first column.
    const std::vector<std::uint16_t> map = scaleMap(200, 400, 1, 65535 - 399);
    for (unsigned phase = 0; phase < 2; ++phase)
        for (std::uint32_t count = 0; count <= map.size(); ++count) expectSameAsPlain(map.data(), count, phase);
}

TEST_F(ResampleNibbles, APieceSpanningTheWholeMap) {
    // Halving from column 0 and from the last: the second nibble of the
    // first byte puts the last position just past 16 bits.
    std::vector<std::uint16_t> map(200);
    for (std::uint32_t i = 0; i < 200; ++i) map[i] = std::uint16_t(i < 100 ? 2 * i : 65535 - 2 * (199 - i));
    for (unsigned phase = 0; phase < 2; ++phase)
        for (std::uint32_t count = 100; count <= map.size(); ++count) expectSameAsPlain(map.data(), count, phase);
}

}  // namespace
