// Palette fade records and the label string, handed back through the
// viewer's string with the string copy.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/memory.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_state.h"

namespace {

using rastel::State;
using Bytes = std::vector<uint8_t>;

// The viewer's string buffer: `size` bytes, filled with 0xEE.
class Destination {
public:
    explicit Destination(uint32_t size) : size_(size) {
        handle_ = GlobalAlloc(GHND, size);
        far_ = GlobalLock(handle_);
        bytes_ = Win16Resolve(far_, size);
        std::memset(bytes_, 0xEE, size);
    }
    ~Destination() { GlobalFree(handle_); }
    FarPtr far() const { return far_; }
    Bytes all() const { return {bytes_, bytes_ + size_}; }
    std::string text() const { return reinterpret_cast<const char*>(bytes_); }

private:
    uint32_t size_;
    HGLOBAL handle_ = 0;
    FarPtr far_ = 0;
    uint8_t* bytes_ = nullptr;
};

class Fade : public ::testing::Test {
protected:
    void SetUp() override {
        // 8-bit tables: red i, green 255 - i, blue i / 2 (with zeros at 0
        // and 255 that become 1).
        for (int i = 0; i < 256; ++i) {
            State.DacRed[i] = uint8_t(i);
            State.DacGreen[i] = uint8_t(255 - i);
            State.DacBlue[i] = uint8_t(i / 2);
        }
        Win16ResetFaults();
    }
    void TearDown() override { EXPECT_EQ(Win16FaultCount(), 0u); }
};

// The records of `first`..`first` + 235 as `scale` makes them.
Bytes records(int first, uint8_t (*scale)(uint8_t)) {
    Bytes out;
    for (int i = first; i < first + 236; ++i)
        out.insert(out.end(), {scale(State.DacRed[i]), scale(State.DacGreen[i]), scale(State.DacBlue[i]), 4});
    return out;
}

TEST_F(Fade, RecordsForEachFactorAndStart) {
    const struct {
        int32_t factor;
        int start, first;
        uint8_t (*scale)(uint8_t);
    } cases[] = {
        {32, 10, 10, [](uint8_t c) { return uint8_t(c ? c : 1); }},
        {32, 0, 0, [](uint8_t c) { return uint8_t(c ? c : 1); }},
        {32, 20, 20, [](uint8_t c) { return uint8_t(c ? c : 1); }},
        {32, 256 + 5, 5, [](uint8_t c) { return uint8_t(c ? c : 1); }},
        {0, 10, 10, [](uint8_t) { return uint8_t(1); }},
        // Only the low byte of the scaled value remains: 200 * 4 = 800 -> 32.
        {128, 10, 10, [](uint8_t c) { return uint8_t(c * 4 % 256 ? c * 4 % 256 : 1); }},
        {16, 3, 3, [](uint8_t c) { return uint8_t(c / 2 ? c / 2 : 1); }},
        {-32, 3, 3, [](uint8_t c) { return uint8_t(-c & 0xFF ? -c & 0xFF : 1); }},
    };
    for (const auto& c : cases) {
        Destination dest(1000);
        EXPECT_EQ(ZTFADEPAL(dest.far(), c.factor, int16_t(c.start)), dest.far());
        Bytes expected = records(c.first, c.scale);
        expected.push_back(0);
        const Bytes got = dest.all();
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 945), expected) << "factor " << c.factor << " start " << c.start;
        EXPECT_EQ(got[945], 0xEE);
    }
}

// With 6-bit tables, factor 128 gives the full 8-bit range.
TEST_F(Fade, SixBitTablesAtFactor128) {
    State.DacRed[10] = 63;
    State.DacGreen[10] = 1;
    State.DacBlue[10] = 0;
    Destination dest(945);
    ASSERT_EQ(ZTFADEPAL(dest.far(), 128, 10), dest.far());
    const Bytes got = dest.all();
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), (Bytes{252, 4, 1, 4}));
}

// Starts of 21 and more, negative ones included, would wrap past entry 255:
// the output is the empty string.
TEST_F(Fade, StartsThatWouldWrapGiveNoRecords) {
    for (int start : {21, 100, 255, -1, -235}) {
        Destination dest(945);
        EXPECT_EQ(ZTFADEPAL(dest.far(), 32, int16_t(start)), dest.far()) << start;
        EXPECT_EQ(dest.all()[0], 0) << start;
        EXPECT_EQ(dest.all()[1], 0xEE) << start;
    }
}

TEST_F(Fade, LabelTakesItsThirdCharacterFromTheBuffer) {
    Destination fade(945);
    ZTFADEPAL(fade.far(), 32, 10);
    Destination label(4);
    EXPECT_EQ(MODIFYZTSTR(label.far()), label.far());
    EXPECT_EQ(label.text(), std::string("ZT") + char(State.DacBlue[10]));  // the first record's blue
    EXPECT_EQ(label.all()[3], 0);

    State.TgaBuffer[2] = 0;
    Destination two(4);
    EXPECT_EQ(MODIFYZTSTR(two.far()), two.far());
    EXPECT_EQ(two.all(), (Bytes{'Z', 'T', 0, 0xEE}));
}

// Destinations that cannot hold the whole output get nothing, and 0.
TEST_F(Fade, ShortDestinationsGetNothing) {
    Destination fade(944);
    std::memset(State.TgaBuffer, 0x55, 16);
    const Bytes before = fade.all();
    EXPECT_EQ(ZTFADEPAL(fade.far(), 32, 10), 0u);
    EXPECT_EQ(ZTFADEPAL(fade.far(), 32, 21), 0u);
    EXPECT_EQ(ZTFADEPAL(0, 32, 10), 0u);
    EXPECT_EQ(ZTFADEPAL(Win16HugeAdd(Destination(2000).far(), 1100), 32, 10), 0u);
    EXPECT_EQ(fade.all(), before);

    Destination label(3);
    EXPECT_EQ(MODIFYZTSTR(label.far()), 0u);
    EXPECT_EQ(MODIFYZTSTR(0), 0u);
    EXPECT_EQ(label.all(), Bytes(3, 0xEE));
    EXPECT_EQ(State.TgaBuffer[0], 0x55) << "nothing assembled either";
}

}  // namespace
