// The palette: three component tables, one entry per call.
#include <rastel/rastel.h>

#include "colour/colour_args.h"
#include "engine_state.h"

using rastel::State;
using rastel::colour::entryOf;
using rastel::colour::lowByte;

namespace {

void storeEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    State.DacRed[index] = red;
    State.DacGreen[index] = green;
    State.DacBlue[index] = blue;
}

// Palette displays and matching keep 6-bit components: 8-bit input loses its
// two low bits.
void storeScaledDown(std::uint8_t index, std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    storeEntry(index, static_cast<std::uint8_t>((red & 0xFF) >> 2), static_cast<std::uint8_t>((green & 0xFF) >> 2),
               static_cast<std::uint8_t>((blue & 0xFF) >> 2));
}

void loadCurrent(std::uint8_t index) {
    State.CurRed = State.DacRed[index];
    State.CurGreen = State.DacGreen[index];
    State.CurBlue = State.DacBlue[index];
}

}  // namespace

extern "C" {

int16_t SAVEDACTBL(int16_t red, int16_t green, int16_t blue, int16_t index) {
    storeScaledDown(entryOf(index), static_cast<std::uint16_t>(red), static_cast<std::uint16_t>(green),
                    static_cast<std::uint16_t>(blue));
    return 0;
}

int16_t SAVEDACTBL24(int16_t red, int16_t green, int16_t blue, int16_t index) {
    storeEntry(entryOf(index), lowByte(red), lowByte(green), lowByte(blue));
    return 0;
}

int16_t LOADRED(int16_t index) {
    State.CurRed = State.DacRed[entryOf(index)];
    return State.CurRed;
}

int16_t LOADGRN(int16_t index) {
    State.CurGreen = State.DacGreen[entryOf(index)];
    return State.CurGreen;
}

int16_t LOADBLU(int16_t index) {
    State.CurBlue = State.DacBlue[entryOf(index)];
    return State.CurBlue;
}

// The component in the 8-bit scale: 63 gives 252.
int16_t LOADRRED(int16_t index) { return static_cast<int16_t>(LOADRED(index) << 2); }
int16_t LOADGGRN(int16_t index) { return static_cast<int16_t>(LOADGRN(index) << 2); }
int16_t LOADBBLU(int16_t index) { return static_cast<int16_t>(LOADBLU(index) << 2); }

// Copies a colour into a slot of the display palette and sends both entries
// to that slot through the second look-up stage.
int16_t ADDWINCOLORS(int16_t source, int16_t target) {
    const std::uint8_t from = entryOf(source);
    const std::uint8_t to = entryOf(target);
    loadCurrent(from);
    State.BmpLut[from] = to;
    State.BmpLut[to] = to;
    State.WorkRed = static_cast<std::uint16_t>(State.CurRed * 4);
    State.WorkGreen = static_cast<std::uint16_t>(State.CurGreen * 4);
    State.WorkBlue = static_cast<std::uint16_t>(State.CurBlue * 4);
    storeScaledDown(to, State.WorkRed, State.WorkGreen, State.WorkBlue);
    return 0;
}

// Puts one of the twenty static colours into a palette entry. The number is
// taken modulo 256; a number that then names no static colour (20..255)
// leaves the palette alone.
int16_t LOADBMPCOLOR(int16_t number, int16_t target) {
    const std::uint8_t n = lowByte(number);
    constexpr std::size_t kStatic = sizeof rastel::SystemColorTable / sizeof rastel::SystemColorTable[0];
    if (n >= kStatic) return 0;
    State.CurRed = rastel::SystemColorTable[n][0];
    State.CurGreen = rastel::SystemColorTable[n][1];
    State.CurBlue = rastel::SystemColorTable[n][2];
    State.WorkRed = State.CurRed;
    State.WorkGreen = State.CurGreen;
    State.WorkBlue = State.CurBlue;
    storeEntry(entryOf(target), State.CurRed, State.CurGreen, State.CurBlue);
    return 0;
}

}  // extern "C"
