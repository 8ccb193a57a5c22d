/*
 * Derives the next row from State's LineRow and PassIndex, so both must persist between lines.
 */
#include "core/row_order.h"

#include "engine_state.h"

namespace rastel {

void advanceRow() {
    if (!State.Interlaced) {
        State.LineRow = static_cast<std::uint16_t>(State.LineRow + 1);
        return;
    }
    std::uint16_t pass = State.PassIndex > 4 ? 4 : State.PassIndex;
    std::uint16_t row = static_cast<std::uint16_t>(State.LineRow + InterlaceSteps[pass]);
    while (row >= State.EndRow && pass < 4) {
        ++pass;
        // Half a pass's step is its starting offset: with TopRow 0 and EndRow 3, row 8 gives 4,
        // then 2.
        row = static_cast<std::uint16_t>(State.TopRow + InterlaceSteps[pass] / 2);
    }
    State.PassIndex = pass;
    State.LineRow = row;
}

}  // namespace rastel
