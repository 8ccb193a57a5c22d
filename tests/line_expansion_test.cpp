// The two ways of the 24-bit line expansion give the bytes of the plain
// definition, for every colour index and every line end, and touch nothing
// before or after the line.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "rastel/core/line_expansion.h"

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

enum class Way { Portable, Permute };

// Expands n pixels of `line` with guard bytes around input and output, and
// checks every byte.
void expectPlainExpansion(Way way, const std::vector<uint8_t>& line, const Tables& t) {
    const size_t n = line.size();
    std::vector<uint8_t> in(kGuard + n + kGuard, 0xFF);
    std::copy(line.begin(), line.end(), in.begin() + kGuard);
    std::vector<uint8_t> out(kGuard + 3 * n + kGuard, kUntouched);
    uint32_t table[256];
    if (way == Way::Portable)
        rastel::expandBgr24Portable(in.data() + kGuard, static_cast<uint32_t>(n), t.blue, t.green, t.red, table,
                                    out.data() + kGuard);
    else
        rastel::expandBgr24Permute(in.data() + kGuard, static_cast<uint32_t>(n), t.blue, t.green, t.red,
                                   out.data() + kGuard);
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
        if (GetParam() == Way::Permute && !rastel::permuteExpansionAvailable())
            GTEST_SKIP() << "this processor has no 512-bit byte permutes";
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
    // widest line; random pixels and tables.
    std::mt19937 random(16);
    Tables t;
    for (int c = 0; c < 256; ++c) {
        t.blue[c] = static_cast<uint8_t>(random());
        t.green[c] = static_cast<uint8_t>(random());
        t.red[c] = static_cast<uint8_t>(random());
    }
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (size_t n : {255u, 256u, 257u, 1023u, 6000u, 6145u, 6147u, 6148u}) lengths.push_back(n);
    for (size_t n : lengths) {
        std::vector<uint8_t> line(n);
        for (uint8_t& p : line) p = static_cast<uint8_t>(random());
        expectPlainExpansion(GetParam(), line, t);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, LineExpansion, ::testing::Values(Way::Portable, Way::Permute),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             return info.param == Way::Portable ? "portable" : "permute";
                         });

}  // namespace
