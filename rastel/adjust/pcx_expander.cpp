// PCX run-length expansion: coded bytes from the shared file input, raw
// bytes into the TGA buffer from its first byte on, one portion per call.
//
// A byte of 0xC0 or more is a run: its low six bits repeat the byte after
// it. Any other byte stands for itself. The requested count is tested after
// each whole run, so a call may write up to 62 bytes more than asked for.
#include <rastel/rastel.h>

#include <cstring>

#include "rastel/core/block_read.h"
#include "rastel/engine_state.h"

namespace {

using rastel::State;

constexpr unsigned kRunFlags = 0xC0;
constexpr unsigned kRunCountMask = 0x3F;
// A run that starts just below the requested count writes up to 62 bytes
// past it; no request may take the buffer's end closer than that.
constexpr int kMostRequested = static_cast<int>(rastel::kTgaBufferSize) - 62;

// Whether a delivered byte of the current block is left to fetch, reading
// the next block first when one is due: after XDISKPARMS (no block read
// yet) and after a full block has been used up. After a short or empty
// block, or a failed read, the file has ended and nothing is fetched.
bool byteReady() {
    const int pos = State.ReadPos;
    const int len = State.ReadLen;
    if (State.BlockCount != -1 && pos >= 0 && pos < len) return true;
    if (State.BlockCount != -1 && len != static_cast<int>(rastel::kReadBufferSize)) {
        State.EndOfData = -1;
        return false;
    }
    rastel::readBlock();
    if (State.ReadLen == 0) {
        State.EndOfData = -1;
        return false;
    }
    return true;
}

// Moves past the byte just taken. A short block's last byte is the file's
// last; a full block's last leaves ReadPos at the block's end, so that the
// file position (BlockCount × 12288 + ReadPos) stays exact and the next
// fetch reads the next block.
void advance() {
    State.ReadPos = static_cast<std::int16_t>(State.ReadPos + 1);
    if (State.ReadPos == static_cast<int>(State.ReadLen) && State.ReadLen != rastel::kReadBufferSize)
        State.EndOfData = -1;
}

bool fetch(std::uint8_t& byte) {
    if (!byteReady()) return false;
    byte = State.ReadBuffer[State.ReadPos];
    advance();
    return true;
}

}  // namespace

extern "C" {

int16_t XPCX2RAW(int16_t count) {
    const int wanted = count < kMostRequested ? count : kMostRequested;
    std::uint8_t* const out = State.TgaBuffer;
    int written = 0;
    while (written < wanted) {
        // Straight from the block while a run byte and its value are both
        // in it; the block's last byte goes through the fetch below.
        const std::uint8_t* const in = State.ReadBuffer;
        int pos = State.ReadPos;
        const int last = static_cast<int>(State.ReadLen) - 1;
        if (State.BlockCount != -1 && pos >= 0 && pos < last) {
            while (written < wanted && pos < last) {
                const unsigned b = in[pos++];
                if ((b & kRunFlags) == kRunFlags) {
                    const unsigned n = b & kRunCountMask;
                    std::memset(out + written, in[pos++], n);
                    written += static_cast<int>(n);
                } else {
                    out[written++] = static_cast<std::uint8_t>(b);
                }
            }
            State.ReadPos = static_cast<std::int16_t>(pos);
            if (pos == static_cast<int>(State.ReadLen) && State.ReadLen != rastel::kReadBufferSize)
                State.EndOfData = -1;
            continue;
        }

        std::uint8_t b;
        if (!fetch(b)) break;
        if ((b & kRunFlags) == kRunFlags) {
            std::uint8_t value;
            if (!fetch(value)) break;  // a run without its value byte ends the data
            const unsigned n = b & kRunCountMask;
            std::memset(out + written, value, n);
            written += static_cast<int>(n);
        } else {
            out[written++] = b;
        }
    }
    return static_cast<int16_t>(written);
}

}  // extern "C"
