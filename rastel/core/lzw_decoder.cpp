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
    std::uint8_t* const lineEnd = line + State.LineWidth;
    std::uint8_t* out = line;
    bool escaped = false;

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

    // Inside a run the buffer is topped up at every code, which costs less
    // than a branch on the bit count that the processor cannot foresee.
    auto fetchCode = [&](std::uint32_t& code) -> bool {
        if (lim - cur >= 8) [[likely]] {
            // Whole bytes up to 56 or more bits; the bits loaded above them
            // are the ones that the next load puts there again.
            std::uint64_t v;
            std::memcpy(&v, cur, 8);
            bits |= v << nbits;
            cur += (63 - nbits) >> 3;
            nbits |= 56;
        } else if (nbits < codeSize) {
            do {
                std::uint32_t byte;
                if (cur < lim) byte = *cur++;
                else if (!slowByte(byte)) return false;
                bits |= std::uint64_t(byte) << nbits;
                nbits += 8;
            } while (nbits < codeSize);
        }
        code = static_cast<std::uint32_t>(bits) & mask;
        bits >>= codeSize;
        nbits -= codeSize;
        return true;
    };

    // Output every line that the strings so far completed; what runs past
    // the last of them moves to the start of the next line.
    auto flushLines = [&]() {
        const std::uint8_t* from = line;
        const std::uint32_t width = static_cast<std::uint32_t>(lineEnd - line);
        std::uint32_t x = static_cast<std::uint32_t>(out - line);
        do {
            std::memcpy(State.PixelBuffer, from, width);
            State.LineX = static_cast<std::uint16_t>(width);
            endLine();
            if (State.AbortFlag) escaped = true;
            from += width;
            x -= width;
        } while (x >= width);
        if (x) std::memmove(line, from, x);
        out = line + x;
    };

    // The string of a sound code c of L pixels, written forward at dst in
    // chunks of 8, the last (partial) chunk first. Up to 7 bytes after the
    // string are overwritten.
    auto writeString = [&](std::uint8_t* dst, std::uint32_t c, std::uint32_t L) {
        std::uint8_t* p = dst + ((L - 1) & ~7u);
        store8(p, chunk[c]);
        while (p > dst) {
            c = chunkPrefix[c];
            p -= 8;
            store8(p, chunk[c]);
        }
    };

    // Roots are table entries of one pixel, so that they take the path of
    // every other sound code; the clear and end codes are marked unsound
    // and so reach the checks for them.
    for (std::uint32_t c = 0; c < clear; ++c) {
        length[c] = 1;
        chunk[c] = c;
    }
    length[clear] = 0;
    length[endCode] = 0;

    // Length of the old code's string when its chain is known to be sound,
    // else 0; a new entry extends it.
    std::uint32_t prevLen = oldCode < clear ? 1 : 0;

    // The entry for the old string and fc, the first pixel of the string
    // just written; then the code width follows the table.
    auto addEntry = [&](std::uint32_t fc) {
        if (nextCode >= kMaxCodes) [[unlikely]]
            return;  // a full table gets no entries until the next clear code
        const std::uint32_t n = nextCode;
        suffix[n] = static_cast<std::uint8_t>(fc);
        prefix[n] = static_cast<std::uint16_t>(oldCode);
        // Appending fc fills the old string's last chunk, or starts one.
        const std::uint32_t m = prevLen & 7;
        chunk[n] = m ? chunk[oldCode] | (std::uint64_t(fc) << (8 * m)) : fc;
        chunkPrefix[n] = static_cast<std::uint16_t>(m ? chunkPrefix[oldCode] : oldCode);
        length[n] = static_cast<std::uint16_t>(prevLen ? prevLen + 1 : 0);
        nextCode = n + 1;
        if (nextCode > mask && codeSize < 12) [[unlikely]] {
            ++codeSize;
            mask = CodeMasks[codeSize - 1];
        }
    };

    for (;;) {
        std::uint32_t code;
        if (!fetchCode(code)) break;

        std::uint32_t L;
        std::uint32_t fc;
        if (code < nextCode && (L = length[code]) != 0) [[likely]] {
            // A sound string: its last chunk, then whole chunks backwards.
            const std::uint64_t last = chunk[code];
            if (L <= 8) [[likely]] {
                store8(out, last);
                fc = static_cast<std::uint8_t>(last);
            } else {
                std::uint8_t* p = out + ((L - 1) & ~7u);
                store8(p, last);
                std::uint32_t c = chunkPrefix[code];
                do {
                    p -= 8;
                    store8(p, chunk[c]);
                    c = chunkPrefix[c];
                } while (p > out);
                fc = *out;
            }
            addEntry(fc);
            prevLen = L;
        } else {
            if (code == endCode) break;
            if (code == clear) {
                nextCode = clear + 2;
                codeSize = minCodeSize + 1;
                mask = CodeMasks[codeSize - 1];
                if (!fetchCode(code)) break;
                oldCode = code;
                prevLen = code < clear ? 1 : 0;
                firstChar = code & 0xFF;
                *out = static_cast<std::uint8_t>(firstChar);
                if (++out >= lineEnd) {
                    flushLines();
                    if (escaped) {
                        std::uint32_t ignored;
                        (void)fetchCode(ignored);  // the fetch at which the decode stops
                        break;
                    }
                }
                continue;
            }
            if (code >= nextCode && prevLen != 0) {
                // The code being defined: the old string and the first pixel
                // of the string before it.
                writeString(out, oldCode, prevLen);
                out[prevLen] = static_cast<std::uint8_t>(firstChar);
                fc = *out;
                L = prevLen + 1;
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
                    inCode = code;
                    break;
                }
                fc = k & 0xFF;
                *--d = static_cast<std::uint8_t>(fc);
                L = static_cast<std::uint32_t>(stackEnd - d);
                std::memcpy(out, d, L);
            }
            addEntry(fc);
            // The code being defined, or a walked one: what the table now
            // says of it (its length is 0 unless its chain is sound).
            prevLen = code < nextCode ? length[code] : 0;
        }
        oldCode = code;
        inCode = code;
        firstChar = fc;
        out += L;
        if (out >= lineEnd) [[unlikely]] {
            flushLines();
            if (escaped) {
                std::uint32_t ignored;
                (void)fetchCode(ignored);  // the fetch at which the decode stops
                break;
            }
        }
    }

    // Bytes taken ahead that no code needed go back: after a code fetch
    // fewer than 8 bits are left over. When the data ended, every byte was
    // needed.
    if (!dataEnded) {
        cur -= nbits >> 3;
        nbits &= 7;
    }
    bits &= (std::uint64_t(1) << nbits) - 1;
    // The line so far, as pixel by pixel output would have left it.
    const std::uint32_t x = static_cast<std::uint32_t>(out - line);
    std::memcpy(State.PixelBuffer, line, x);

    std::uint32_t pos = static_cast<std::uint32_t>(cur - buf);
    if (cur == blockEnd) pos = 0;  // the block's last byte was consumed
    State.ReadPos = static_cast<std::int16_t>(pos);
    State.SubBlockLeft = static_cast<std::uint16_t>(subLeft - static_cast<std::uint32_t>(cur - winStart));
    State.BitBuffer = static_cast<std::uint32_t>(bits);
    State.BitCount = static_cast<std::uint16_t>(nbits);
    State.NextCode = static_cast<std::uint16_t>(nextCode);
    State.CodeSize = static_cast<std::uint16_t>(codeSize);
    State.CodeLimit = static_cast<std::uint16_t>(1u << codeSize);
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
