// A header from the builders, handed with a line of pixels to
// SetDIBitsToDevice, draws the colours it describes: exactly on a 24-bit
// display, as the same VGA colours on a 4-bit one.
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <win16/gdi.h>

#include "engine_state.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using rastel::State;

constexpr int kWidth = 16;

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// The sixteen VGA colours, written out here rather than read from the library.
const Rgb kVga[16] = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
                      {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
                      {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// Pixel x shows value (7x + 3) mod 16: every value once, out of order.
int valueAt(int x) { return (7 * x + 3) % 16; }

// Colours that only a 24-bit display shows exactly.
Rgb oddColour(int i) { return {(37 * i + 1) % 256, (91 * i + 200) % 256, (13 * i + 77) % 256}; }

struct Line {
    std::vector<std::uint8_t> bits;
    std::vector<Rgb> expected;
};

enum class Builder {
    TrueColour,
    Vga,
    Palette256,
    Palette16
};

std::string builderName(Builder b) {
    switch (b) {
        case Builder::TrueColour: return "INITTRUDIB";
        case Builder::Vga: return "INITVGADIB";
        case Builder::Palette256: return "INITSVGADIB";
        case Builder::Palette16: return "INITVGA16DIB";
    }
    return "?";
}

std::vector<std::uint8_t> packNibbles(const std::vector<int>& values) {
    std::vector<std::uint8_t> bits(values.size() / 2);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<std::uint8_t>(values[2 * i] << 4 | values[2 * i + 1]);
    return bits;
}

// Sets up the palette, builds the header and makes a line of pixels, with the
// colour each pixel should show. `exact` chooses colours off the VGA set.
Line prepare(Builder builder, bool exact) {
    std::memset(&State, 0, sizeof State);
    XINITSQRTBL();
    Line line;
    std::vector<int> values(kWidth);
    for (int x = 0; x < kWidth; ++x) values[x] = valueAt(x);
    switch (builder) {
        case Builder::TrueColour:
            INITTRUDIB(kWidth, 1);
            for (int x = 0; x < kWidth; ++x) {
                const Rgb c = exact ? oddColour(x) : kVga[values[x]];
                line.bits.insert(line.bits.end(),
                                 {static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(c.green),
                                  static_cast<std::uint8_t>(c.red)});
                line.expected.push_back(c);
            }
            break;
        case Builder::Vga:
            std::memset(State.DacRed, 33, 256);  // the palette must not matter
            INITVGADIB(kWidth + 1, 1);           // made even: kWidth
            line.bits = packNibbles(values);
            for (int v : values) line.expected.push_back(kVga[v]);
            break;
        case Builder::Palette256: {
            // Entries spread over the table, static slots included; the
            // palette holds 6-bit components, the header shows them x 4.
            const int entries[16] = {0, 5, 9, 10, 17, 64, 100, 127, 128, 200, 240, 245, 246, 250, 254, 255};
            for (int k = 0; k < 16; ++k) {
                const Rgb c = exact ? oddColour(k) : kVga[k];
                SAVEDACTBL(static_cast<int16_t>(c.red), static_cast<int16_t>(c.green), static_cast<int16_t>(c.blue),
                           static_cast<int16_t>(entries[k]));
            }
            INITSVGADIB(kWidth, 1);
            for (int v : values) {
                line.bits.push_back(static_cast<std::uint8_t>(entries[v]));
                const Rgb c = exact ? oddColour(v) : kVga[v];
                // 255 becomes 252 in the 6-bit palette; the nearest VGA colour is still 255
                line.expected.push_back(exact ? Rgb{c.red & 0xFC, c.green & 0xFC, c.blue & 0xFC} : c);
            }
            break;
        }
        case Builder::Palette16:
            // 8-bit components, taken as stored
            for (int k = 0; k < 16; ++k) {
                const Rgb c = exact ? oddColour(k) : kVga[15 - k];
                SAVEDACTBL24(static_cast<int16_t>(c.red), static_cast<int16_t>(c.green), static_cast<int16_t>(c.blue),
                             static_cast<int16_t>(k));
            }
            INITVGA16DIB(kWidth, 1);
            line.bits = packNibbles(values);
            for (int v : values) line.expected.push_back(exact ? oddColour(v) : kVga[15 - v]);
            break;
    }
    return line;
}

struct DrawCase {
    int displayBits;
    Builder builder;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << builderName(c.builder) << " on a " << c.displayBits << "-bit display";
}

class HeaderDrawing : public ::testing::TestWithParam<DrawCase> {};

TEST_P(HeaderDrawing, DrawsTheColoursTheHeaderDescribes) {
    const DrawCase c = GetParam();
    const std::uint16_t display = Win16CreateDisplay(static_cast<int16_t>(c.displayBits), 64, 8);
    ASSERT_NE(0, display);
    const HWND wnd = Win16CreateWindow(display, 8, 2, kWidth, 1);
    ASSERT_NE(0, wnd);
    const HDC dc = GetDC(wnd);
    ASSERT_NE(0, dc);

    const Line line = prepare(c.builder, c.displayBits == 24);
    EXPECT_EQ(1, SetDIBitsToDevice(dc, 0, 0, kWidth, 1, 0, 0, 0, 1, line.bits.data(), &State.DibInfo, DIB_RGB_COLORS));

    std::vector<std::uint8_t> rgb(3 * kWidth);
    ASSERT_EQ(1, Win16SnapshotWindow(wnd, rgb.data(), static_cast<std::uint32_t>(rgb.size())));
    for (int x = 0; x < kWidth; ++x) {
        const Rgb shown{rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]};
        EXPECT_EQ(line.expected[x], shown) << "pixel " << x;
    }

    ReleaseDC(wnd, dc);
    Win16DestroyWindow(wnd);
    Win16DestroyDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Displays, HeaderDrawing,
                         ::testing::Values(DrawCase{24, Builder::TrueColour}, DrawCase{24, Builder::Vga},
                                           DrawCase{24, Builder::Palette256}, DrawCase{24, Builder::Palette16},
                                           DrawCase{4, Builder::TrueColour}, DrawCase{4, Builder::Vga},
                                           DrawCase{4, Builder::Palette256}, DrawCase{4, Builder::Palette16}),
                         [](const ::testing::TestParamInfo<DrawCase>& info) {
                             return builderName(info.param.builder) + "_on_" + std::to_string(info.param.displayBits) +
                                    "bit";
                         });

}  // namespace
