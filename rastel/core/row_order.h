// The row that the next decoded line goes to: plain or GIF interlace order.
#pragma once

namespace rastel {

// Moves LineRow on after a line. Plain: the next row, without bound.
// Interlaced: passes from TopRow + 0, 4, 2, 1 with steps 8, 8, 4, 2; a pass
// with no row before EndRow is skipped; after the last pass every further
// line goes to TopRow.
void advanceRow();

}  // namespace rastel
