// PCX run-length expansion through the shared file input: runs and
// literals, the overshoot of a run that crosses the requested count, the
// stream carried across calls and blocks, and the end of the data.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine_state.h"
#include "support/temp_file.h"

namespace {

using rastel::State;
using testsupport::TempFile;
using Bytes = std::vector<uint8_t>;

constexpr int kBlock = 12288;
constexpr uint8_t kUntouched = 0xEE;

Bytes repeat(uint8_t value, size_t n) { return Bytes(n, value); }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Call {
    int request;
    int result;
    Bytes output;  // the first bytes of the TGA buffer after the call
};

struct Case {
    std::string name;
    Bytes file;
    std::vector<Call> calls;
    int32_t fileLocation;  // GETFILELOC after the last call
    bool ended;            // EndOfData set by then
};

// Literals 0..99 and runs of 3, ending in the middle of a request: what lay
// past the result is left as it was.
Bytes literalsAndRuns() {
    Bytes b;
    for (int i = 0; i < 100; ++i) {
        b.push_back(static_cast<uint8_t>(i));
        if (i % 7 == 0) b.insert(b.end(), {0xC3, 0xE0});
    }
    return b;
}

Bytes expandedLiteralsAndRuns() {
    Bytes b;
    for (int i = 0; i < 100; ++i) {
        b.push_back(static_cast<uint8_t>(i));
        if (i % 7 == 0) b.insert(b.end(), {0xE0, 0xE0, 0xE0});
    }
    return join({b, repeat(kUntouched, 16)});
}

std::vector<Case> cases() {
    const Bytes full = repeat(0x11, kBlock);
    return {
        {"worked example", {0xC3, 0x41, 0x42, 0xC1, 0xC8}, {{5, 5, {0x41, 0x41, 0x41, 0x42, 0xC8}}}, 5, true},
        {"run crossing a small request", {0xC4, 0x07}, {{2, 4, {7, 7, 7, 7, kUntouched}}}, 2, true},
        {"run of one of a high byte", {0xC1, 0xC5, 0x01}, {{1, 1, {0xC5, kUntouched}}}, 2, false},
        {"run ending at the request, then the rest",
         {0x01, 0xC3, 0x02, 0x05},
         {{4, 4, {1, 2, 2, 2, kUntouched}}, {1, 1, {5}}},
         4,
         true},
        {"run crossing the request; the next call starts after it",
         {0xC5, 0x09, 0x07, 0x08},
         {{3, 5, {9, 9, 9, 9, 9}}, {2, 2, {7, 8}}},
         4,
         true},
        {"run byte ends a block, its value starts the next",
         join({repeat(0x22, kBlock - 1), {0xC3, 0x33, 0x44}}),
         {{kBlock - 1, kBlock - 1, {0x22}}, {4, 4, {0x33, 0x33, 0x33, 0x44}}},
         kBlock + 2,
         true},
        {"one request across a block boundary",
         join({repeat(0x22, kBlock - 1), {0xC3, 0x33, 0x44}}),
         {{kBlock + 3, kBlock + 3, {0x22}}},
         kBlock + 2,
         true},
        {"file of exactly one block: the empty read ends the next call",
         full,
         {{kBlock, kBlock, {0x11}}, {10, 0, {}}, {10, 0, {}}},
         kBlock,
         true},
        {"file of one block and a byte",
         join({full, {0x12}}),
         {{kBlock + 1, kBlock + 1, {0x11}}, {5, 0, {}}},
         kBlock + 1,
         true},
        {"more asked for than the file holds",
         {0x41, 0xC2, 0x42},
         {{10, 3, {0x41, 0x42, 0x42, kUntouched}}, {10, 0, {}}},
         3,
         true},
        {"run byte without its value", {0x41, 0xC3}, {{10, 1, {0x41, kUntouched}}}, 2, true},
        {"run of count 0 writes nothing", {0xC0, 0x55, 0x41}, {{1, 1, {0x41, kUntouched}}}, 3, true},
        {"runs of count 0 to the end of the file", repeat(0xC0, 7), {{5, 0, {kUntouched}}}, 7, true},
        {"request of 0 reads nothing", {0x41}, {{0, 0, {kUntouched}}}, -kBlock, false},
        {"negative request reads nothing", {0x41}, {{-3, 0, {kUntouched}}}, -kBlock, false},
        {"empty file", {}, {{4, 0, {kUntouched}}, {4, 0, {}}}, 0, true},
        {"data ending in the middle of a request",
         literalsAndRuns(),
         {{300, 145, expandedLiteralsAndRuns()}},
         static_cast<int32_t>(literalsAndRuns().size()),
         true},
    };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Expansion : public ::testing::TestWithParam<Case> {};

TEST_P(Expansion, GivesTheBytesAndKeepsThePlace) {
    const Case& c = GetParam();
    TempFile file(c.file);
    State.EndOfData = 0;
    XDISKPARMS(file.handle(), 0);
    for (size_t k = 0; k < c.calls.size(); ++k) {
        const Call& call = c.calls[k];
        std::memset(State.TgaBuffer, kUntouched, sizeof State.TgaBuffer);
        EXPECT_EQ(XPCX2RAW(static_cast<int16_t>(call.request)), call.result) << "call " << k;
        EXPECT_EQ(Bytes(State.TgaBuffer, State.TgaBuffer + call.output.size()), call.output) << "call " << k;
    }
    EXPECT_EQ(GETFILELOC(), c.fileLocation);
    EXPECT_EQ(State.EndOfData == -1, c.ended);
}

INSTANTIATE_TEST_SUITE_P(Pcx, Expansion, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Runs of 63 bytes all through: a request far beyond the buffer is held to
// what the buffer takes with a final run's overshoot, and a request at that
// limit ends within the buffer.
TEST(PcxExpansionLimits, LargeRequestsStayInsideTheBuffer) {
    Bytes coded;
    for (int i = 0; i < 1000; ++i) coded.insert(coded.end(), {0xFF, static_cast<uint8_t>(i)});
    for (int request : {32767, 19142, 19141}) {
        TempFile file(coded);
        XDISKPARMS(file.handle(), 0);
        int result = XPCX2RAW(static_cast<int16_t>(request));
        EXPECT_GE(result, 19142) << request;
        EXPECT_LE(result, static_cast<int>(rastel::kTgaBufferSize)) << request;
        EXPECT_EQ(result % 63, 0) << request;
        EXPECT_EQ(State.TgaBuffer[result - 1], static_cast<uint8_t>(result / 63 - 1)) << request;
    }
}

// A GIF decode leaves EndOfData set; the next image's expansion after
// XDISKPARMS is not stopped by it, and a handle that cannot be read gives
// nothing.
TEST(PcxExpansionLimits, StaleEndFlagAndFailedRead) {
    TempFile file({0xC2, 0x61, 0x62});
    State.EndOfData = -1;
    XDISKPARMS(file.handle(), 0);
    EXPECT_EQ(XPCX2RAW(3), 3);
    EXPECT_EQ(Bytes(State.TgaBuffer, State.TgaBuffer + 3), (Bytes{0x61, 0x61, 0x62}));

    XDISKPARMS(0x7FF0, 0);
    EXPECT_EQ(XPCX2RAW(10), 0);
    EXPECT_EQ(XPCX2RAW(10), 0);
    EXPECT_EQ(GETFILELOC(), 0);
}

// Coded data of several blocks gives the same bytes whatever portions it is
// asked for in.
TEST(PcxExpansionLimits, PortionsDoNotChangeTheStream) {
    Bytes coded, raw;
    for (int i = 0; raw.size() < 60000; ++i) {
        uint8_t v = static_cast<uint8_t>(i * 37);
        int n = i % 5 == 0 ? 1 + i % 63 : 1;
        if (n > 1 || v >= 0xC0) {
            coded.insert(coded.end(), {static_cast<uint8_t>(0xC0 | n), v});
        } else {
            coded.push_back(v);
        }
        raw.insert(raw.end(), static_cast<size_t>(n), v);
    }
    for (int portion : {1, 7, 640, 12288, 19142}) {
        TempFile file(coded);
        XDISKPARMS(file.handle(), 0);
        Bytes got;
        for (;;) {
            int n = XPCX2RAW(static_cast<int16_t>(portion));
            if (n == 0) break;
            got.insert(got.end(), State.TgaBuffer, State.TgaBuffer + n);
        }
        EXPECT_EQ(got, raw) << "portions of " << portion;
        EXPECT_EQ(GETFILELOC(), static_cast<int32_t>(coded.size())) << portion;
    }
}

}  // namespace
