// XDECOMPRESS: the variable-length-code LZW of GIF raster data, read from
// the viewer's open file in 12288-byte blocks, one full line at a time handed
// to the line output.
//
// The loop keeps the byte and bit input, the code state and the line
// position in locals and writes them back when it ends. Strings whose prefix
// chain is known to be sound (LzwLength) are written straight into
// PixelBuffer, last pixel first; the others are walked exactly as the table
// says, bounded by LzwStack.
#include <rastel/rastel.h>

#include <algorithm>
#include <cstring>

#include "rastel/core/block_read.h"
#include "rastel/core/line_output.h"
#include "rastel/engine_state.h"

namespace rastel {

namespace {

constexpr std::uint32_t kMaxCodes = kLzwTableSize;

void initCodeTable() {
    State.ClearCode = static_cast<std::uint16_t>(1u << State.MinCodeSize);
    State.EndCode = static_cast<std::uint16_t>(State.ClearCode + 1);
    State.NextCode = static_cast<std::uint16_t>(State.ClearCode + 2);
    State.CodeSize = static_cast<std::uint16_t>(State.MinCodeSize + 1);
    State.CodeLimit = static_cast<std::uint16_t>(1u << State.CodeSize);
}

void decodeStream() {
    // --- byte input: cur runs up to lim without a check; lim is the end of
    // the current sub-block or block, whichever comes first.
    std::uint8_t* const buf = State.ReadBuffer;
    const std::uint8_t* cur = buf;
    const std::uint8_t* blockEnd = buf;  // nothing read yet: the first byte reads a block
    const std::uint8_t* lim = buf;
    const std::uint8_t* winStart = buf;
    std::uint32_t subLeft = 0;  // sub-block bytes left as of winStart

    // --- bit input
    std::uint32_t bits = 0;
    std::uint32_t nbits = 0;

    // --- code state
    const std::uint32_t minCodeSize = State.MinCodeSize;
    const std::uint32_t clear = 1u << minCodeSize;
    const std::uint32_t endCode = clear + 1;
    std::uint32_t nextCode = clear + 2;
    std::uint32_t codeSize = minCodeSize + 1;
    std::uint32_t codeLimit = 1u << codeSize;
    std::uint32_t mask = CodeMasks[codeSize - 1];
    std::uint32_t oldCode = State.OldCode & (kMaxCodes - 1);
    std::uint32_t inCode = State.InCode;
    std::uint32_t firstChar = State.FirstChar;
    std::uint8_t* const suffix = State.LzwSuffix;
    std::uint16_t* const prefix = State.LzwPrefix;
    std::uint16_t* const length = State.LzwLength;
    std::uint8_t* const stackEnd = State.LzwStack + kLzwTableSize;

    // --- line
    std::uint8_t* const line = State.PixelBuffer;
    const std::uint32_t width = State.LineWidth;
    std::uint32_t x = 0;
    bool escaped = false;

    // The data has ended: at a zero-length sub-block, or at a block read
    // that delivered nothing.
    auto dataEnded = [&]() {
        State.EndOfData = -1;
        winStart = lim = cur;
        return false;
    };

    // A byte outside the current run: sub-block length bytes and block reads.
    auto slowByte = [&](std::uint32_t& byte) -> bool {
        subLeft -= static_cast<std::uint32_t>(cur - winStart);
        for (;;) {
            if (cur == blockEnd) {
                readBlock();
                cur = buf;
                blockEnd = buf + State.ReadLen;
                if (cur == blockEnd) return dataEnded();
            }
            if (subLeft == 0) {
                const std::uint32_t len = *cur;
                if (len == 0) return dataEnded();  // the terminator stays unconsumed
                subLeft = len;
                ++cur;
                continue;
            }
            winStart = cur;
            lim = cur + std::min<std::uint32_t>(subLeft, static_cast<std::uint32_t>(blockEnd - cur));
            byte = *cur++;
            return true;
        }
    };

    auto fetchCode = [&](std::uint32_t& code) -> bool {
        while (nbits < codeSize) {
            std::uint32_t byte;
            if (cur < lim) [[likely]]
                byte = *cur++;
            else if (!slowByte(byte))
                return false;
            bits |= byte << nbits;
            nbits += 8;
        }
        code = bits & mask;
        bits >>= codeSize;
        nbits -= codeSize;
        return true;
    };

    auto lineFull = [&]() {
        State.LineX = static_cast<std::uint16_t>(x);
        endLine();
        x = 0;
        if (State.AbortFlag) escaped = true;
    };

    // Pixels of a string held in order at src, run into lines.
    auto putRun = [&](const std::uint8_t* src, std::uint32_t n) {
        while (n) {
            const std::uint32_t piece = std::min(n, width - x);
            std::memcpy(line + x, src, piece);
            x += piece;
            src += piece;
            n -= piece;
            if (x == width) lineFull();
        }
    };

    // String length of code c as the prefix of a new entry; 0 when unsound.
    auto chainLength = [&](std::uint32_t c) -> std::uint32_t {
        if (c <= clear) return 1;  // the chain walk stops at codes up to the clear code
        if (c >= clear + 2 && c < nextCode) return length[c];
        return 0;
    };

    for (;;) {
        std::uint32_t code;
        if (!fetchCode(code) || escaped || code == endCode) break;

        if (code == clear) {
            nextCode = clear + 2;
            codeSize = minCodeSize + 1;
            codeLimit = 1u << codeSize;
            mask = CodeMasks[codeSize - 1];
            if (!fetchCode(code) || escaped) break;
            oldCode = code;
            firstChar = code & 0xFF;
            line[x++] = static_cast<std::uint8_t>(firstChar);
            if (x == width) lineFull();
            continue;
        }

        inCode = code;
        if (code < clear) {
            // A root: one pixel.
            firstChar = code;
            line[x++] = static_cast<std::uint8_t>(code);
            if (x == width) lineFull();
        } else {
            // The string of `start`, then `trail` when the code is the one
            // being defined (its last pixel is the previous first pixel).
            std::uint32_t start = code;
            bool trail = false;
            if (code >= nextCode) {
                start = oldCode;
                trail = true;
            }
            std::uint32_t len = 0;
            if (start < clear) len = 1;
            else if (start >= clear + 2 && start < nextCode) len = length[start];

            if (len != 0) {
                const std::uint32_t total = len + (trail ? 1 : 0);
                // Straight into the line when it fits, else via the stack.
                std::uint8_t* end = (x + total <= width) ? line + x + total : stackEnd;
                std::uint8_t* d = end;
                if (trail) *--d = static_cast<std::uint8_t>(firstChar);
                std::uint32_t k = start;
                for (std::uint32_t i = len; i > 1; --i) {
                    *--d = suffix[k];
                    k = prefix[k];
                }
                firstChar = k & 0xFF;
                *--d = static_cast<std::uint8_t>(firstChar);
                if (end != stackEnd) {
                    x += total;
                    if (x == width) lineFull();
                } else {
                    putRun(d, total);
                }
            } else {
                // A chain through entries of unknown soundness (damaged data,
                // or a stream that began without a clear code): walk it as the
                // table has it; a chain longer than the stack ends the decode.
                std::uint8_t* d = stackEnd;
                if (trail) *--d = static_cast<std::uint8_t>(firstChar);
                std::uint32_t k = start;
                bool overrun = false;
                if (k >= clear) {
                    do {
                        if (d == State.LzwStack) {
                            overrun = true;
                            break;
                        }
                        *--d = suffix[k];
                        k = prefix[k] & (kMaxCodes - 1);
                    } while (k > clear);
                }
                if (overrun || d == State.LzwStack) {
                    State.EndOfData = -1;
                    break;
                }
                firstChar = k & 0xFF;
                *--d = static_cast<std::uint8_t>(firstChar);
                putRun(d, static_cast<std::uint32_t>(stackEnd - d));
            }
        }

        if (nextCode < kMaxCodes) {
            suffix[nextCode] = static_cast<std::uint8_t>(firstChar);
            prefix[nextCode] = static_cast<std::uint16_t>(oldCode);
            const std::uint32_t pl = chainLength(oldCode);
            length[nextCode] = static_cast<std::uint16_t>(pl ? pl + 1 : 0);
            ++nextCode;
        }
        oldCode = inCode;
        if (nextCode >= codeLimit && codeSize < 12) {
            ++codeSize;
            codeLimit <<= 1;
            mask = CodeMasks[codeSize - 1];
        }
    }

    // Write the input and code state back.
    std::uint32_t pos = static_cast<std::uint32_t>(cur - buf);
    if (cur == blockEnd) pos = 0;  // the block's last byte was consumed
    State.ReadPos = static_cast<std::int16_t>(pos);
    State.SubBlockLeft = static_cast<std::uint16_t>(subLeft - static_cast<std::uint32_t>(cur - winStart));
    State.BitBuffer = bits;
    State.BitCount = static_cast<std::uint16_t>(nbits);
    State.NextCode = static_cast<std::uint16_t>(nextCode);
    State.CodeSize = static_cast<std::uint16_t>(codeSize);
    State.CodeLimit = static_cast<std::uint16_t>(codeLimit);
    State.OldCode = static_cast<std::uint16_t>(oldCode);
    State.InCode = static_cast<std::uint16_t>(inCode);
    State.FirstChar = static_cast<std::uint8_t>(firstChar);
    State.LineX = static_cast<std::uint16_t>(x);
}

}  // namespace

}  // namespace rastel

using rastel::State;

extern "C" int32_t XDECOMPRESS(int16_t /*spare*/, int16_t minCodeSize, int16_t originX, int16_t topRow,
                               int16_t lineWidth, int16_t imageHeight, int16_t interlaced) {
    State.EscapeFlag = 0;
    State.AbortFlag = 0;
    State.OriginX = static_cast<uint16_t>(originX);
    State.MinCodeSize = static_cast<uint16_t>(minCodeSize);
    State.TopRow = static_cast<uint16_t>(topRow);
    State.LineWidth = static_cast<uint16_t>(lineWidth);
    State.ImageHeight = static_cast<uint16_t>(imageHeight);
    State.Interlaced = static_cast<uint16_t>(interlaced);
    State.LineX = 0;
    State.LineRow = State.TopRow;
    State.EndRow = static_cast<uint16_t>(State.TopRow + State.ImageHeight);
    State.PassIndex = 0;

    // Code sizes outside 2..8 and lines that do not fit PixelBuffer decode
    // nothing and read nothing.
    const bool codeSizeOk = minCodeSize >= 2 && minCodeSize <= 8;
    const bool widthOk = lineWidth >= 1 && lineWidth <= static_cast<int16_t>(rastel::kPixelBufferSize);
    if (codeSizeOk && widthOk) {
        State.SubBlockLeft = 0;
        State.EndOfData = 0;
        State.BitCount = 0;
        State.BitBuffer = 0;
        rastel::initCodeTable();
        rastel::decodeStream();
    }

    if (State.EscapeFlag) return -1;
    return int32_t(State.BlockCount) * 12288 + int32_t(State.ReadPos);
}
