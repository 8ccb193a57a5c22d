// The 24-bit resampler's vector way against the plain one: the same bytes
// for maps of every kind of scale (the shuffles, the groups too far apart
// for them, and maps that change between the two), every piece length and
// every first entry; nothing written after the piece, nothing read past the
// piece's source bytes and the one after them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/resample_bgr24.h"
#include "support/resample_maps.h"

namespace {

using testsupport::scaleMap;

// Steps of 0 to 14 bytes' worth of pixels: groups that fit the window and
// groups that do not, side by side.
std::vector<std::uint16_t> unevenMap(std::uint32_t to) { return testsupport::unevenMap(to, 3, {25, 3, 15, 10, 4}); }

// The source of a piece in a buffer of its own (readable bytes and one
// more), so that the sanitizer sees a read past it; the output with guard
// bytes after it.
void expectSameAsPlain(const std::uint16_t* map, std::uint32_t count) {
    const std::uint32_t readable = std::uint32_t(map[count - 1] - map[0]) + 3;
    std::unique_ptr<std::uint8_t[]> src(new std::uint8_t[readable + 1]);
    for (std::uint32_t b = 0; b <= readable; ++b) src[b] = std::uint8_t(b * 37 + 11);
    constexpr std::size_t kGuard = 40;
    std::vector<std::uint8_t> plain(3 * count + kGuard, 0xEE), vector(3 * count + kGuard, 0xEE);
    rastel::resampleBgr24Plain(map, count, src.get(), readable, plain.data());
    rastel::resampleBgr24Avx2(map, count, src.get(), readable, vector.data());
    for (std::uint32_t j = 0; j < count; ++j)
        for (std::uint32_t b = 0; b < 3; ++b)
            ASSERT_EQ(plain[3 * j + b], src[map[j] - map[0] + b]) << "plain way, pixel " << j << " byte " << b;
    ASSERT_EQ(vector, plain) << count << " pixels";
}

class ResampleBgr24 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rastel::avx2ResampleAvailable()) GTEST_SKIP() << "this processor cannot run the avx2 path";
    }
};

TEST_F(ResampleBgr24, EveryScaleLengthAndFirstEntry) {
    struct Scale {
        std::uint32_t to, from;
    } scales[] = {{100, 200}, {100, 100}, {100, 37}, {100, 300}, {100, 320}, {100, 340}, {100, 150}, {100, 271}};
    for (const Scale& s : scales) {
        const std::vector<std::uint16_t> map = scaleMap(s.to, s.from, 3);
        for (std::uint32_t first = 0; first < 9; ++first)
            for (std::uint32_t count = 1; first + count <= s.to; ++count) {
                SCOPED_TRACE(::testing::Message() << s.to << " from " << s.from << ", from pixel " << first);
                expectSameAsPlain(map.data() + first, count);
            }
    }
}

TEST_F(ResampleBgr24, GroupsNearAndFarApart) {
    const std::vector<std::uint16_t> map = unevenMap(300);
    for (std::uint32_t first = 0; first < 9; ++first)
        for (std::uint32_t count = 1; first + count <= map.size(); ++count) {
            SCOPED_TRACE(::testing::Message() << "from pixel " << first);
            expectSameAsPlain(map.data() + first, count);
        }
}

TEST_F(ResampleBgr24, OffsetsNearTheTopOfTheMap) {
    // Entries close to 65535: the offsets within a group are taken in 16 bits.
    std::vector<std::uint16_t> map = scaleMap(400, 800, 3);
    for (std::uint16_t& e : map) e = std::uint16_t(e + (65535 - 3 * 800));
    for (std::uint32_t count = 1; count <= map.size(); count += 7) expectSameAsPlain(map.data(), count);
}

}  // namespace
