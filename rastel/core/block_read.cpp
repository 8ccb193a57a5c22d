// One DOS read per block, never byte by byte.
#include "core/block_read.h"

#include <win16/dos.h>

#include "engine_state.h"

namespace rastel {

void readBlock() {
    State.BlockCount = static_cast<std::int16_t>(State.BlockCount + 1);
    std::int32_t got = DosReadHost(State.FileHandle, State.ReadBuffer, static_cast<std::uint16_t>(kReadBufferSize));
    // A failed read delivers nothing; the decoders then end as at the
    // data's terminator.
    if (got < 0) got = 0;
    if (got > static_cast<std::int32_t>(kReadBufferSize)) got = kReadBufferSize;
    State.ReadLen = static_cast<std::uint16_t>(got);
    State.ReadPos = 0;
}

}  // namespace rastel
