// The 16-colour line packing's vector way against the portable one: the
// same line for every length around the 32-pixel steps, both table layouts,
// lines of small indices (the shuffles), of any index (the look-ups) and of
// both mixed, with the byte after an odd line read alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/nibble_packing.h"

namespace {

std::vector<std::uint8_t> randomTable(std::mt19937& random) {
    std::vector<std::uint8_t> table(512);
    for (std::uint8_t& t : table) t = static_cast<std::uint8_t>(random());
    return table;
}

// Pixels below `limit`, except every `wide`-th of any value (0: none).
std::vector<std::uint8_t> randomLine(std::mt19937& random, std::uint32_t n, unsigned limit, std::uint32_t wide) {
    std::vector<std::uint8_t> line(n + 1);
    for (std::uint32_t i = 0; i <= n; ++i)
        line[i] = static_cast<std::uint8_t>(wide && i % wide == wide - 1 ? random() : random() % limit);
    return line;
}

class NibblePacking : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rastel::avx2PackingAvailable()) GTEST_SKIP() << "this processor cannot run the avx2 path";
    }
};

TEST_F(NibblePacking, EveryLengthBothLayoutsAndIndexMixes) {
    std::mt19937 random(4);
    struct Mix {
        unsigned limit;
        std::uint32_t wide;
    } mixes[] = {{16, 0}, {256, 0}, {16, 37}, {2, 0}, {16, 100}};
    for (bool quad : {false, true})
        for (const Mix& m : mixes)
            for (std::uint32_t n = 0; n <= 200; ++n) {
                SCOPED_TRACE(::testing::Message() << n << " pixels, quad " << quad << ", indices below " << m.limit
                                                  << ", one in " << m.wide << " any");
                const std::vector<std::uint8_t> table = randomTable(random);
                std::vector<std::uint8_t> portable = randomLine(random, n, m.limit, m.wide);
                std::vector<std::uint8_t> vector = portable;
                rastel::mapAndPackPortable(portable.data(), table.data(), n, quad);
                rastel::mapAndPackAvx2(vector.data(), table.data(), n, quad);
                ASSERT_EQ(vector, portable);
            }
}

TEST_F(NibblePacking, KnownBytesOfAShortLine) {
    // Pixels 0..7 through a table that adds 0x40 (first half) or 0x80 (second).
    std::vector<std::uint8_t> table(512);
    for (int p = 0; p < 256; ++p) {
        table[p] = static_cast<std::uint8_t>(p + 0x40);
        table[256 + p] = static_cast<std::uint8_t>(p + 0x80);
    }
    std::vector<std::uint8_t> line(64 + 1);
    for (std::uint32_t i = 0; i < 64; ++i) line[i] = static_cast<std::uint8_t>(i % 8);
    rastel::mapAndPackAvx2(line.data(), table.data(), 64, true);
    // Pair 0: 0x40, 0x41 -> 0x41; pair 1: 0x82, 0x83 -> 0x83; then 0x45, 0x87.
    EXPECT_EQ(line[0], 0x41);
    EXPECT_EQ(line[1], 0x83);
    EXPECT_EQ(line[2], 0x45);
    EXPECT_EQ(line[3], 0x87);
    EXPECT_EQ(line[32], 0x40);  // the second half keeps the mapped pixels
    EXPECT_EQ(line[34], 0x82);
}

}  // namespace
