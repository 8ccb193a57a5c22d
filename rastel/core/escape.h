// The Escape poll of the line output.
#pragma once

namespace rastel {

// When input is pending and Escape is down or was pressed since the last
// query: AbortFlag = 1 and EscapeFlag = 1. Nothing is taken from the queue.
void testEscape();

}  // namespace rastel
