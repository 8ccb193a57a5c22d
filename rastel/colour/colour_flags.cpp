// Per-entry flags that keep palette entries out of matching, and their count.
#include <rastel/rastel.h>

#include "colour/colour_args.h"
#include "engine_state.h"

using rastel::State;
using rastel::colour::entryOf;
using rastel::colour::kEntries;
using rastel::colour::lowByte;

extern "C" {

int16_t WRITCOLORFLAG(int16_t index, int16_t flag) {
    State.ColorFlags[entryOf(index)] = lowByte(flag);
    return 0;
}

int16_t READCOLORFLAG(int16_t index) {
    State.ResultByte = State.ColorFlags[entryOf(index)];
    return State.ResultByte;
}

// Counted in 16 bits, so that all 256 flagged answer 256; ResultByte keeps
// the count's low byte.
int16_t XNREDUCEDCOLORS(void) {
    int16_t count = 0;
    for (unsigned i = 0; i < kEntries; ++i) {
        if (State.ColorFlags[i] != 0) ++count;
    }
    State.ResultByte = static_cast<std::uint8_t>(count);
    return count;
}

}  // extern "C"
