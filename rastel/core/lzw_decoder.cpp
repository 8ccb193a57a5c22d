// XDECOMPRESS: the variable-length-code LZW of GIF raster data, read from
// the viewer's open file in 12288-byte blocks, one full line at a time handed
// to the line output.
//
// The loop keeps the byte and bit input, the code state and the line
// position in locals and writes them back when it ends. Strings whose prefix
// chain is known to be sound (LzwLength) are written eight pixels at a time
// from LzwChunk; the others are walked exactly as LzwPrefix and LzwSuffix
// say, bounded by LzwStack. Either way the table entries are those of the
// plain algorithm, so a following stream without a clear code sees them.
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

inline void store8(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

void decodeStream() {
    // --- byte input: cur runs up to lim without a check; lim is the end of
    // the current sub-block or block, whichever comes first.
    std::uint8_t* const buf = State.ReadBuffer;
    const std::uint8_t* cur = buf;
    const std::uint8_t* blockEnd = buf;  // nothing read yet: the first byte reads a block
    const std::uint8_t* lim = buf;
    const std::uint8_t* winStart = buf;
    std::uint32_t subLeft = 0;  // sub-block bytes left as of winStart

    // --- bit input: whole runs of bytes are taken ahead; what the code
    // fetches did not need is handed back when the loop ends.
    std::uint64_t bits = 0;
    std::uint32_t nbits = 0;
    bool dataEnded = false;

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
    std::uint64_t* const chunk = State.LzwChunk;
    std::uint16_t* const chunkPrefix = State.LzwChunkPrefix;
    std::uint8_t* const stack = State.LzwStack;
    std::uint8_t* const stackEnd = stack + kLzwTableSize;

    // --- line: strings are written into LzwLine, which has room for one
    // past the line's end; each full line is copied into PixelBuffer.
    std::uint8_t* const line = State.LzwLine;
    const std::uint32_t width = State.LineWidth;
    std::uint32_t x = 0;
    bool escaped = false;

    // String length of code c as the prefix of a new entry; 0 when unsound.
    auto chainLength = [&](std::uint32_t c) -> std::uint32_t {
        if (c <= clear) return 1;  // the chain walk stops at codes up to the clear code
        if (c >= clear + 2 && c < nextCode) return length[c];
        return 0;
    };
    std::uint32_t oldLen = chainLength(oldCode);

    // The data has ended: at a zero-length sub-block, or at a block read
    // that delivered nothing.
    auto endOfData = [&]() {
        State.EndOfData = -1;
        winStart = lim = cur;
        dataEnded = true;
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
                if (cur == blockEnd) return endOfData();
            }
            if (subLeft == 0) {
                const std::uint32_t len = *cur;
                if (len == 0) return endOfData();  // the terminator stays unconsumed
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
        if (nbits < codeSize) {
            if (lim - cur >= 8) [[likely]] {
                std::uint64_t v;
                std::memcpy(&v, cur, 8);
                const std::uint32_t take = (63 - nbits) >> 3;
                bits |= (v & ((std::uint64_t(1) << (take << 3)) - 1)) << nbits;
                cur += take;
                nbits += take << 3;
            } else {
                do {
                    std::uint32_t byte;
                    if (cur < lim) byte = *cur++;
                    else if (!slowByte(byte)) return false;
                    bits |= std::uint64_t(byte) << nbits;
                    nbits += 8;
                } while (nbits < codeSize);
            }
        }
        code = static_cast<std::uint32_t>(bits) & mask;
        bits >>= codeSize;
        nbits -= codeSize;
        return true;
    };

    // After a string: output every line it completed; what runs past the
    // last of them moves to the start of the next line.
    auto advance = [&](std::uint32_t total) {
        x += total;
        if (x < width) [[likely]]
            return;
        const std::uint8_t* from = line;
        do {
            std::memcpy(State.PixelBuffer, from, width);
            State.LineX = static_cast<std::uint16_t>(width);
            endLine();
            if (State.AbortFlag) escaped = true;
            from += width;
            x -= width;
        } while (x >= width);
        if (x) std::memmove(line, from, x);
    };

    // The string of a sound code c of L pixels, written forward at dst in
    // chunks of 8, the last (partial) chunk first. Up to 7 bytes after the
    // string are overwritten.
    auto writeString = [&](std::uint8_t* dst, std::uint32_t c, std::uint32_t L) {
        std::uint8_t* p = dst + L - (((L - 1) & 7) + 1);
        store8(p, chunk[c]);
        while (p > dst) {
            c = chunkPrefix[c];
            p -= 8;
            store8(p, chunk[c]);
        }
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
            oldLen = code <= clear ? 1 : 0;
            firstChar = code & 0xFF;
            line[x] = static_cast<std::uint8_t>(firstChar);
            advance(1);
            continue;
        }

        inCode = code;
        std::uint8_t* const dst = line + x;
        if (code < clear) {
            // A root: one pixel.
            firstChar = code;
            *dst = static_cast<std::uint8_t>(code);
            advance(1);
        } else if (code < nextCode && length[code] != 0) {
            const std::uint32_t L = length[code];
            writeString(dst, code, L);
            firstChar = *dst;
            advance(L);
        } else if (code >= nextCode && oldLen != 0 && oldCode != clear) {
            // The code being defined: the old string and its first pixel.
            if (oldLen == 1) *dst = static_cast<std::uint8_t>(oldCode);
            else writeString(dst, oldCode, oldLen);
            dst[oldLen] = static_cast<std::uint8_t>(firstChar);
            firstChar = *dst;
            advance(oldLen + 1);
        } else {
            // A chain through entries of unknown soundness (damaged data,
            // or a stream that began without a clear code): walk it as the
            // table has it; a chain longer than the stack ends the decode.
            std::uint8_t* d = stackEnd;
            std::uint32_t k = code;
            if (code >= nextCode) {
                *--d = static_cast<std::uint8_t>(firstChar);
                k = oldCode;
            }
            bool overrun = false;
            if (k >= clear) {
                do {
                    if (d == stack) {
                        overrun = true;
                        break;
                    }
                    *--d = suffix[k];
                    k = prefix[k] & (kMaxCodes - 1);
                } while (k > clear);
            }
            if (overrun || d == stack) {
                State.EndOfData = -1;
                break;
            }
            firstChar = k & 0xFF;
            *--d = static_cast<std::uint8_t>(firstChar);
            const std::uint32_t total = static_cast<std::uint32_t>(stackEnd - d);
            std::memcpy(dst, d, total);
            advance(total);
        }

        if (nextCode < kMaxCodes) {
            const std::uint32_t n = nextCode;
            suffix[n] = static_cast<std::uint8_t>(firstChar);
            prefix[n] = static_cast<std::uint16_t>(oldCode);
            if (oldLen == 0) {
                length[n] = 0;
            } else {
                length[n] = static_cast<std::uint16_t>(oldLen + 1);
                if (oldLen == 1) {  // a root, or the clear code ending a chain
                    chunk[n] = (oldCode & 0xFF) | (std::uint64_t(firstChar) << 8);
                } else {
                    const std::uint32_t m = ((oldLen - 1) & 7) + 1;
                    if (m < 8) {
                        chunk[n] = chunk[oldCode] | (std::uint64_t(firstChar) << (8 * m));
                        chunkPrefix[n] = chunkPrefix[oldCode];
                    } else {
                        chunk[n] = firstChar;
                        chunkPrefix[n] = static_cast<std::uint16_t>(oldCode);
                    }
                }
            }
            nextCode = n + 1;
        }
        oldCode = inCode;
        oldLen = chainLength(inCode);
        if (nextCode >= codeLimit && codeSize < 12) {
            ++codeSize;
            codeLimit <<= 1;
            mask = CodeMasks[codeSize - 1];
        }
    }

    // Bytes taken ahead that no code needed go back: after a code fetch
    // fewer than 8 bits are left over. When the data ended, every byte was
    // needed.
    if (!dataEnded) {
        cur -= nbits >> 3;
        nbits &= 7;
        bits &= (std::uint64_t(1) << nbits) - 1;
    }
    // The line so far, as pixel by pixel output would have left it.
    std::memcpy(State.PixelBuffer, line, x);

    std::uint32_t pos = static_cast<std::uint32_t>(cur - buf);
    if (cur == blockEnd) pos = 0;  // the block's last byte was consumed
    State.ReadPos = static_cast<std::int16_t>(pos);
    State.SubBlockLeft = static_cast<std::uint16_t>(subLeft - static_cast<std::uint32_t>(cur - winStart));
    State.BitBuffer = static_cast<std::uint32_t>(bits);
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
