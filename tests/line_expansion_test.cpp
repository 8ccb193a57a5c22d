// Every way of the 24-bit line expansion gives the bytes of the plain
// definition, for every colour index, palette size, line length and start,
// and touches nothing before or after the line. A way this processor lacks
// is skipped by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/line_expansion.h"

#include <win16/vector_level.h>

namespace {

constexpr size_t kGuard = 80;  // bytes kept around the line on both sides
constexpr uint8_t kUntouched = 0xA5;

struct Tables {
    uint8_t blue[256], green[256], red[256];
};

Tables distinctTables() {
    // Every entry differs from its neighbours and from the other channels.
    Tables t;
    for (int c = 0; c < 256; ++c) {
        t.blue[c] = static_cast<uint8_t>(c);
        t.green[c] = static_cast<uint8_t>(c * 7 + 3);
        t.red[c] = static_cast<uint8_t>(255 - c);
    }
    return t;
}

// Tables drawn from `random`, which the caller goes on drawing its lines from.
Tables randomTables(std::mt19937& random) {
    Tables t;
    for (int c = 0; c < 256; ++c) {
        t.blue[c] = static_cast<uint8_t>(random());
        t.green[c] = static_cast<uint8_t>(random());
        t.red[c] = static_cast<uint8_t>(random());
    }
    return t;
}

enum class Way {
    Portable,
    Avx2,
    Avx2Pairs,  // the AVX2 way with its pair table made for the line's tables
    Permute
};

const char* wayName(Way way) {
    switch (way) {
        case Way::Portable: return "portable";
        case Way::Avx2: return "avx2";
        case Way::Avx2Pairs: return "avx2_pairs";
        case Way::Permute: return "avx512";
    }
    return "?";
}

// Expands long lines of every index through `t` until the pair table is
// made for it.
void makePairsFor(rastel::Bgr24Pairs& pairs, const Tables& t) {
    std::vector<uint8_t> line(6000), out(3 * line.size());
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(i * 37);
    uint32_t table[256];
    const auto madeForT = [&] {
        return pairs.made && std::equal(t.blue, t.blue + 256, pairs.blue) &&
               std::equal(t.green, t.green + 256, pairs.green) && std::equal(t.red, t.red + 256, pairs.red);
    };
    for (int lines = 0; !madeForT(); ++lines) {
        ASSERT_LT(lines, 1000) << "the pair table is never made";
        rastel::expandBgr24Avx2(line.data(), static_cast<uint32_t>(line.size()), t.blue, t.green, t.red, table,
                                &pairs, out.data());
    }
}

rastel::Bgr24Pairs& testPairs() {
    static auto* pairs = new rastel::Bgr24Pairs;
    return *pairs;
}

// Expands n pixels of `line` with guard bytes around input and output, and
// checks every byte.
void expectPlainExpansion(Way way, const std::vector<uint8_t>& line, const Tables& t, size_t start = 0) {
    const size_t n = line.size();
    std::vector<uint8_t> in(kGuard + start + n + kGuard, 0xFF);
    std::copy(line.begin(), line.end(), in.begin() + kGuard + start);
    std::vector<uint8_t> out(kGuard + 3 * n + kGuard, kUntouched);
    uint32_t table[256];
    const uint8_t* px = in.data() + kGuard + start;
    const auto count = static_cast<uint32_t>(n);
    switch (way) {
        case Way::Portable:
            rastel::expandBgr24Portable(px, count, t.blue, t.green, t.red, table, out.data() + kGuard);
            break;
        case Way::Avx2: rastel::expandBgr24Avx2(px, count, t.blue, t.green, t.red, table, nullptr, out.data() + kGuard); break;
        case Way::Avx2Pairs:
            makePairsFor(testPairs(), t);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            rastel::expandBgr24Avx2(px, count, t.blue, t.green, t.red, table, &testPairs(), out.data() + kGuard);
            break;
        case Way::Permute: rastel::expandBgr24Permute(px, count, t.blue, t.green, t.red, out.data() + kGuard); break;
    }
    for (size_t i = 0; i < kGuard; ++i) {
        ASSERT_EQ(out[i], kUntouched) << "before the line, n " << n;
        ASSERT_EQ(out[kGuard + 3 * n + i], kUntouched) << "after the line, n " << n;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint8_t p = line[i];
        const uint8_t* bgr = &out[kGuard + 3 * i];
        ASSERT_EQ(bgr[0], t.blue[p]) << "pixel " << i << " of " << n;
        ASSERT_EQ(bgr[1], t.green[p]) << "pixel " << i << " of " << n;
        ASSERT_EQ(bgr[2], t.red[p]) << "pixel " << i << " of " << n;
    }
}

class LineExpansion : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        const bool has = GetParam() == Way::Portable                              ? true
                         : GetParam() == Way::Avx2 || GetParam() == Way::Avx2Pairs ? rastel::avx2ExpansionAvailable()
                                                                                   : rastel::permuteExpansionAvailable();
        if (!has) GTEST_SKIP() << "this processor cannot run the " << wayName(GetParam()) << " path";
    }
};

TEST_P(LineExpansion, EveryIndexThroughEveryChannel) {
    // All 256 indices, in order and reversed, so that each lands in every
    // position of a 64-pixel group and on both sides of the top index bit.
    std::vector<uint8_t> line;
    for (int c = 0; c < 256; ++c) line.push_back(static_cast<uint8_t>(c));
    for (int c = 255; c >= 0; --c) line.push_back(static_cast<uint8_t>(c));
    line.push_back(128);
    line.push_back(127);
    expectPlainExpansion(GetParam(), line, distinctTables());
}

TEST_P(LineExpansion, EveryLineEnd) {
    // Lengths around each group boundary, the four-byte store's end and the
    // widest line; random pixels and tables; each line from the start of its
    // buffer and from a start that runs through every address modulo 64.
    std::mt19937 random(16);
    const Tables t = randomTables(random);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (size_t n : {255u, 256u, 257u, 1023u, 6000u, 6145u, 6147u, 6148u}) lengths.push_back(n);
    for (size_t n : lengths) {
        std::vector<uint8_t> line(n);
        for (uint8_t& p : line) p = static_cast<uint8_t>(random());
        expectPlainExpansion(GetParam(), line, t);
        expectPlainExpansion(GetParam(), line, t, n % 64);
        if (HasFatalFailure()) return;
    }
}

TEST_P(LineExpansion, SmallAndLargeIndicesMixedAtEveryStart) {
    // Lines of small indices (the shuffle step) with one index of 16 or more
    // placed in turn at every position of a 32-pixel step (the gather step),
    // from every start address modulo 64, over lengths around the steps.
    std::mt19937 random(25);
    const Tables t = randomTables(random);
    for (size_t start = 0; start < 64; ++start)
        for (size_t n : {1u, 15u, 31u, 32u, 33u, 63u, 64u, 65u, 96u, 97u, 130u}) {
            std::vector<uint8_t> line(n);
            for (uint8_t& p : line) p = static_cast<uint8_t>(random() & 15);
            expectPlainExpansion(GetParam(), line, t, start);
            const size_t at = (start * 7) % n;
            line[at] = static_cast<uint8_t>(16 + random() % 240);
            expectPlainExpansion(GetParam(), line, t, start);
            if (HasFatalFailure()) return;
        }
    for (size_t n = 0; n <= 200; ++n) {
        // Every length with only the indices of a four-colour picture.
        std::vector<uint8_t> line(n);
        for (uint8_t& p : line) p = static_cast<uint8_t>(random() & 3);
        expectPlainExpansion(GetParam(), line, t, n % 7);
        if (HasFatalFailure()) return;
    }
}

TEST_P(LineExpansion, GroupsWithinOneSliceOfSixteenColours) {
    // Lines whose 32-pixel steps each keep to one high nibble (a different
    // one a step, every nibble in turn), with steps that reach into the
    // next nibble by one pixel at every position: none, a fourth, three
    // fourths, or all of them, and a fourth that the every-fourth-step
    // sample sees, so that both choices of the line's way are taken with
    // steps in and out of one nibble.
    std::mt19937 random(36);
    const Tables t = randomTables(random);
    for (unsigned spoilt : {0x0u, 0x8u, 0xEu, 0x1u, 0xFu}) {  // bit k: steps 4j + k
        for (size_t start = 0; start < 64; start += 9)
            for (size_t n : {32u, 33u, 100u, 128u, 513u, 1024u}) {
                std::vector<uint8_t> line(n);
                for (size_t i = 0; i < n; ++i) {
                    const size_t step = i / 32;
                    const unsigned high = static_cast<unsigned>((step * 5 + start) % 16) << 4;
                    line[i] = static_cast<uint8_t>(high | (random() & 15));
                }
                for (size_t step = 0; 32 * step < n; ++step)
                    if ((spoilt >> (step % 4)) & 1) {
                        const size_t at = 32 * step + (step * 11 + start) % 32;
                        if (at < n) line[at] = static_cast<uint8_t>(line[at] + 16);  // the next nibble, or 0-15
                    }
                expectPlainExpansion(GetParam(), line, t, start);
                if (HasFatalFailure()) return;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, LineExpansion,
                         ::testing::Values(Way::Portable, Way::Avx2, Way::Avx2Pairs, Way::Permute),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(wayName(info.param)); });

TEST(LineExpansionPairs, FollowTheTablesWhenTheyChange) {
    // Once the pair table is made, a change of one entry of any channel
    // is seen on the next line; the table is then made again for the new
    // colours.
    if (!rastel::avx2ExpansionAvailable()) GTEST_SKIP() << "this processor cannot run the avx2 path";
    std::mt19937 random(49);
    rastel::Bgr24Pairs& pairs = testPairs();
    Tables t = randomTables(random);
    std::vector<uint8_t> line(1000);
    for (uint8_t& p : line) p = static_cast<uint8_t>(random());
    for (int change = 0; change < 6; ++change) {
        makePairsFor(pairs, t);
        ASSERT_FALSE(HasFatalFailure());
        uint8_t* channel = change % 3 == 0 ? t.blue : change % 3 == 1 ? t.green : t.red;
        const uint8_t entry = line[(change * 101) % line.size()];
        channel[entry] = static_cast<uint8_t>(channel[entry] ^ 0x5A);
        std::vector<uint8_t> out(3 * line.size());
        uint32_t table[256];
        rastel::expandBgr24Avx2(line.data(), static_cast<uint32_t>(line.size()), t.blue, t.green, t.red, table, &pairs,
                                out.data());
        for (size_t i = 0; i < line.size(); ++i) {
            const uint8_t p = line[i];
            ASSERT_EQ(out[3 * i], t.blue[p]) << "pixel " << i << " after change " << change;
            ASSERT_EQ(out[3 * i + 1], t.green[p]) << "pixel " << i << " after change " << change;
            ASSERT_EQ(out[3 * i + 2], t.red[p]) << "pixel " << i << " after change " << change;
        }
    }
}

TEST(VectorLevel, TheVariableCapsTheLevelAtWhatTheProcessorHas) {
    using win16::VectorLevel;
    const VectorLevel best = win16::processorHas(VectorLevel::Avx512) ? VectorLevel::Avx512
                             : win16::processorHas(VectorLevel::Avx2) ? VectorLevel::Avx2
                                                                      : VectorLevel::Plain;
    EXPECT_EQ(win16::pickVectorLevel(nullptr), best);
    EXPECT_EQ(win16::pickVectorLevel("no such level"), best);
    EXPECT_EQ(win16::pickVectorLevel("plain"), VectorLevel::Plain);
    EXPECT_EQ(win16::pickVectorLevel("avx2"), best == VectorLevel::Plain ? VectorLevel::Plain : VectorLevel::Avx2);
    EXPECT_EQ(win16::pickVectorLevel("avx512"), best);
}

}  // namespace
