// PCX run-length expansion: coded bytes from the shared file input, raw
// bytes into the TGA buffer from its first byte on, one portion per call.
//
// A byte of 0xC0 or more is a run: its low six bits repeat the byte after
// it. Any other byte stands for itself. The requested count is tested after
// each whole run, so a call may write up to 62 bytes more than asked for.
#include <rastel/rastel.h>

#include <bit>
#include <cstring>

#include "core/block_read.h"
#include "engine_state.h"

namespace {

using rastel::State;

constexpr unsigned kRunFlags = 0xC0;
constexpr unsigned kRunCountMask = 0x3F;
// A run that starts just below the requested count writes up to 62 bytes
// past it; no request may take the buffer's end closer than that.
constexpr int kMostRequested = static_cast<int>(rastel::kTgaBufferSize) - 62;
constexpr int kFullBlock = static_cast<int>(rastel::kReadBufferSize);

// What the TGA buffer held before the call, for the bytes that the fast
// steps below may overwrite past the result when the data ends early.
std::uint8_t Before[rastel::kTgaBufferSize];

// Whether a delivered byte of the current block is left to fetch, reading
// the next block first when one is due: after XDISKPARMS (no block read
// yet) and after a full block has been used up. After a short or empty
// block, or a failed read, the file has ended and nothing is fetched.
bool byteReady() {
    const int pos = State.ReadPos;
    const int len = State.ReadLen;
    if (State.BlockCount != -1 && pos >= 0 && pos < len) return true;
    if (State.BlockCount != -1 && len != kFullBlock) {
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

// Takes the next byte. A short block's last byte is the file's last; a full
// block's last leaves ReadPos at the block's end, so that the file position
// (BlockCount × 12288 + ReadPos) stays exact and the next fetch reads on.
bool fetch(std::uint8_t& byte) {
    if (!byteReady()) return false;
    byte = State.ReadBuffer[State.ReadPos];
    State.ReadPos = static_cast<std::int16_t>(State.ReadPos + 1);
    if (State.ReadPos == static_cast<int>(State.ReadLen) && State.ReadLen != kFullBlock) State.EndOfData = -1;
    return true;
}

// A run of n (0 to 63) bytes, exactly: most runs are short, and a call of
// memset for each would cost more than the stores.
inline void writeRun(std::uint8_t* out, std::uint8_t value, unsigned n) {
    if (n > 16) {
        std::memset(out, value, n);
        return;
    }
    const std::uint64_t eight = value * 0x0101010101010101ull;
    if (n & 16) {
        std::memcpy(out, &eight, 8);
        std::memcpy(out + 8, &eight, 8);
        out += 16;
    }
    if (n & 8) {
        std::memcpy(out, &eight, 8);
        out += 8;
    }
    if (n & 4) {
        std::memcpy(out, &eight, 4);
        out += 4;
    }
    if (n & 2) {
        std::memcpy(out, &eight, 2);
        out += 2;
    }
    if (n & 1) *out = value;
}

// The expansion of one call, with the block's bytes in local variables.
class Expansion {
public:
    explicit Expansion(int wanted) : wanted_(wanted) {}

    int run() {
        while (written_ < wanted_) {
            if (State.BlockCount != -1 && State.ReadPos >= 0 && State.ReadPos < State.ReadLen - 1) {
                fromBlock();
                continue;
            }
            // The block's last byte, or the next block.
            std::uint8_t b;
            if (!fetch(b)) break;
            if ((b & kRunFlags) == kRunFlags) {
                std::uint8_t value;
                if (!fetch(value)) break;  // a run without its value byte ends the data
                writeRun(out_ + written_, value, b & kRunCountMask);
                written_ += static_cast<int>(b & kRunCountMask);
            } else {
                out_[written_++] = b;
            }
        }
        // Data that ended before the count leaves what lay past the result
        // as it was.
        if (spoiltEnd_ > written_)
            std::memcpy(out_ + written_, Before + written_, static_cast<std::size_t>(spoiltEnd_ - written_));
        return written_;
    }

private:
    // Straight from the block while a run byte and its value are both in
    // it; its last byte is left to run().
    void fromBlock() {
        const std::uint8_t* const in = State.ReadBuffer;
        const int len = State.ReadLen;
        int pos = State.ReadPos;
        fastSteps(in, len, pos);
        while (written_ < wanted_ && pos < len - 1) {
            const unsigned b = in[pos++];
            if ((b & kRunFlags) == kRunFlags) {
                const unsigned n = b & kRunCountMask;
                writeRun(out_ + written_, in[pos++], n);
                written_ += static_cast<int>(n);
            } else {
                out_[written_++] = static_cast<std::uint8_t>(b);
            }
        }
        State.ReadPos = static_cast<std::int16_t>(pos);
        if (pos == len && len != kFullBlock) State.EndOfData = -1;
    }

    // Far from the requested count and the block's end, eight coded bytes
    // at a time: the literals before the first run byte among them are
    // stored as they stand, then that run as eight bytes of its value (or
    // whole when longer), and the step moves on by the counts. Literal and
    // run bytes follow no pattern in real pictures; this takes one step per
    // run where a byte-wise loop would branch on every byte. Stores past a
    // step's counts stay below the request and are written again by the
    // next steps; when the data ends first, run() puts back what they hid.
    void fastSteps(const std::uint8_t* in, int len, int& pos) {
        if (!(written_ + 16 <= wanted_ && pos + 10 <= len)) return;
        if (!saved_) {
            std::memcpy(Before + written_, out_ + written_, static_cast<std::size_t>(wanted_ - written_));
            saved_ = true;
        }
        int written = written_;
        while (written + 16 <= wanted_ && pos + 10 <= len) {
            std::uint64_t eight;
            std::memcpy(&eight, in + pos, 8);
            std::memcpy(out_ + written, &eight, 8);
            const std::uint64_t runs = eight & (eight << 1) & 0x8080808080808080ull;
            if (runs == 0) {
                pos += 8;
                written += 8;
                continue;
            }
            const int literals = std::countr_zero(runs) >> 3;
            pos += literals;
            written += literals;
            const unsigned n = in[pos] & kRunCountMask;
            const std::uint8_t value = in[pos + 1];
            pos += 2;
            if (n <= 8) {
                const std::uint64_t repeated = value * 0x0101010101010101ull;
                std::memcpy(out_ + written, &repeated, 8);
            } else {
                writeRun(out_ + written, value, n);
            }
            written += static_cast<int>(n);
        }
        // A step's stores end at most eight bytes past its counts, and all
        // below the request.
        spoiltEnd_ = written + 8 < wanted_ ? written + 8 : wanted_;
        written_ = written;
    }

    const int wanted_;
    std::uint8_t* const out_ = State.TgaBuffer;
    int written_ = 0;
    int spoiltEnd_ = 0;  // stores of the fast steps reached up to here
    bool saved_ = false;
};

}  // namespace

extern "C" {

int16_t XPCX2RAW(int16_t count) {
    if (count <= 0) return 0;
    return static_cast<int16_t>(Expansion(count < kMostRequested ? count : kMostRequested).run());
}

}  // extern "C"
