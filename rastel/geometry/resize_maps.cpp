// The nearest-neighbour maps of a resize: destination column to source byte
// offset, destination row to source row, and their read-back.
#include <rastel/rastel.h>

#include <algorithm>

#include "engine_state.h"
#include "geometry/column_resample.h"

using rastel::State;

namespace {

// Entries 0 to count - 1 get i * oldSize / count times the factor, and the
// closing entry count repeats the last. A size of 0 or less gives an empty
// map (count 0, entry 0 = 0); sizes are cut to the capacity, negative old
// sizes count as 0, and offsets that would not fit 16 bits stay at the
// largest whole pixel that does.
std::uint16_t fillMap(std::uint16_t* map, std::size_t capacity, std::int16_t newSize, std::int16_t oldSize,
                      std::uint32_t factor) {
    const std::uint32_t count = static_cast<std::uint32_t>(
        std::clamp<std::int32_t>(newSize, 0, std::int32_t(capacity) - 1));
    const std::uint32_t old = static_cast<std::uint32_t>(std::max<std::int16_t>(oldSize, 0));
    const std::uint32_t largest = (0xFFFFu / factor) * factor;
    std::uint32_t entry = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        entry = std::min(i * old / count * factor, largest);
        map[i] = static_cast<std::uint16_t>(entry);
    }
    map[count] = static_cast<std::uint16_t>(entry);
    return static_cast<std::uint16_t>(count);
}

// The map builders count in the storage of HsvValue, which keeps the count
// of the closing entry afterwards; the viewer reads an analysis first.
void leaveCounter(std::int16_t newSize, std::size_t capacity) {
    State.HsvValue = static_cast<std::uint16_t>(std::clamp<std::int32_t>(newSize, 0, std::int32_t(capacity) - 1));
}

}  // namespace

extern "C" {

int16_t XRESIZEPARMS(int16_t newWidth, int16_t oldWidth) {
    leaveCounter(newWidth, rastel::kColumnMapSize);
    // Above 24 bits there is no pixel size to make offsets for; the map
    // stays as it was.
    const std::uint32_t factor = rastel::columnMapFactorFor(State.ColorDepth);
    if (factor == 0) return 0;
    State.ColumnMapWidth = fillMap(State.ColumnMap, rastel::kColumnMapSize, newWidth, oldWidth, factor);
    State.ColumnMapFactor = static_cast<std::uint16_t>(factor);
    return 0;
}

int16_t YRESIZEPARMS(int16_t newHeight, int16_t oldHeight) {
    leaveCounter(newHeight, rastel::kRowMapSize);
    State.RowMapHeight = fillMap(State.RowMap, rastel::kRowMapSize, newHeight, oldHeight, 1);
    return 0;
}

// Indices outside the storage answer 0; inside it, whatever it holds.
uint16_t READXPT(int16_t column) {
    if (column < 0 || std::size_t(column) >= rastel::kColumnMapSize) return 0;
    return State.ColumnMap[column];
}

uint16_t READYPT(int16_t row) {
    if (row < 0 || std::size_t(row) >= rastel::kRowMapSize) return 0;
    return State.RowMap[row];
}

}  // extern "C"
