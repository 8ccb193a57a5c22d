// XDECOMPRESS: the variable-length-code LZW of GIF raster data, read from
// the viewer's open file in 12288-byte blocks, one full line at a time handed
// to the line output.
//
// Strings are written into LzwHistory, which keeps the output of the call
// as one run of bytes; each full line goes from there to the line output.
// A string of up to 8 pixels is held whole in its table entry (LzwChunk) and
// written with one 8-byte store. A longer one is copied from the place where
// it last appeared in the history (LzwOccurrence), 64 bytes at a time, so it
// costs what a memory copy of its length costs, also across a line's end.
// When the history fills up, its last 64 KB move to its start; a string last
// seen before them is walked once more through its prefix chain. Strings
// whose chain is not known to be sound (LzwLength 0) are always walked
// exactly as LzwPrefix and LzwSuffix say, bounded by LzwStack. Either way
// the table entries are those of the plain algorithm. Roots are entries of
// one pixel, so that every sound code takes one path.
//
// The common codes (sound strings, and the code being defined from a sound
// old string, inside a line) are handled by a loop of its own that calls
// nothing, so that its state stays in registers; it refills the bit buffer
// eight bytes at a time, also across a length byte into the next sub-block
// of the block. Everything else takes the general step. Where the
// processor has BMI2 and OSTREL_SIMD allows avx2, that loop is compiled for
// its shifts (any count register, flags left alone), which free registers
// it would otherwise keep on the stack.
//
// Where most strings are long, which of the two ways a string takes is
// close to a coin toss, and the branch between them costs more than the
// copy: such runs copy short strings from their places too (a string's
// place once it has one; short strings defined by the plain runs have
// none).
#include <rastel/rastel.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include <win16/vector_level.h>

#include "core/block_read.h"
#include "core/line_output.h"
#include "core/lzw_decoder_paths.h"
#include "engine_state.h"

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

// 64 bytes from src to dst, in four blocks of 16, all loaded before any is
// stored.
using Block = std::uint8_t __attribute__((vector_size(16)));
inline void copy64(std::uint8_t* dst, const std::uint8_t* src) {
    Block a, b, c, d;
    std::memcpy(&a, src, 16);
    std::memcpy(&b, src + 16, 16);
    std::memcpy(&c, src + 32, 16);
    std::memcpy(&d, src + 48, 16);
    std::memcpy(dst, &a, 16);
    std::memcpy(dst + 16, &b, 16);
    std::memcpy(dst + 32, &c, 16);
    std::memcpy(dst + 48, &d, 16);
}

// The L pixels at src copied to dst, which lies at least L bytes after src
// (or apart from the history). Whole blocks of 64 are moved, up to 63 bytes
// past the string: bytes of src from L on may be ones this copy wrote, and
// land past the string only. Most long strings take one block, so the
// branch on the length is rarely taken (with blocks of 32 it was a coin
// toss on strings of 9 to 64 pixels, and mispredicted half the time).
inline void copyString(std::uint8_t* dst, const std::uint8_t* src, std::size_t L) {
    copy64(dst, src);
    if (L > 64) [[unlikely]] {
        for (std::size_t done = 64; done < L; done += 64) copy64(dst + done, src + done);
    }
}

// Tops the bit buffer up to 56 or more bits from the 8 bytes at cur, all
// inside the current run. The bits loaded above the whole bytes taken are
// the ones that the next load puts there again.
inline void refill(const std::uint8_t*& cur, std::uint64_t& bits, std::uint32_t& nbits) {
    std::uint64_t v;
    std::memcpy(&v, cur, 8);
    bits |= v << nbits;
    cur += (63 - nbits) >> 3;
    nbits |= 56;
}

// The plain algorithm's part of entry n: the old code's string followed by
// fc, the first pixel of the string just written.
inline void linkEntry(std::size_t n, std::size_t oldCode, std::uint64_t fc) {
    State.LzwSuffix[n] = static_cast<std::uint8_t>(fc);
    State.LzwPrefix[n] = static_cast<std::uint16_t>(oldCode);
}

// Entry n for the old code's string followed by fc, when the old string is
// sound: prevLen is its length
// (1 or more). In the history the old string ends where the current one
// starts, at `current`.
inline void makeSoundEntry(std::size_t n, std::size_t oldCode, std::uint32_t prevLen, std::uint64_t fc,
                           const std::uint8_t* current) {
    linkEntry(n, oldCode, fc);
    State.LzwLength[n] = static_cast<std::uint16_t>(prevLen + 1);
    if (prevLen < 8) [[likely]] {
        // 1 to 7 pixels: fc joins them in their chunk.
        State.LzwChunk[n] = State.LzwChunk[oldCode] | (fc << (8 * prevLen));
        return;
    }
    State.LzwOccurrence[n] = static_cast<std::uint32_t>(current - prevLen - State.LzwHistory);
}

// The same for any old string: prevLen 0 says its chain is not known to be
// sound, and the new entry is then unsound too.
inline void makeEntry(std::uint32_t n, std::uint32_t oldCode, std::uint32_t prevLen, std::uint32_t fc,
                      const std::uint8_t* current) {
    if (prevLen == 0) [[unlikely]] {
        linkEntry(n, oldCode, fc);
        State.LzwLength[n] = 0;
        return;
    }
    makeSoundEntry(n, oldCode, prevLen, fc, current);
}

// makeSoundEntry without a branch on the old string's length: both forms
// are written, and only the one that the length calls for is ever read.
// More work a code, but where short and long strings alternate the branch
// would be mispredicted at every other code.
inline void makeEntryEitherWay(std::size_t n, std::size_t oldCode, std::uint32_t prevLen, std::uint64_t fc,
                               const std::uint8_t* current) {
    linkEntry(n, oldCode, fc);
    State.LzwChunk[n] = State.LzwChunk[oldCode] | (fc << ((8 * prevLen) & 63));
    State.LzwOccurrence[n] = static_cast<std::uint32_t>(current - prevLen - State.LzwHistory);
    State.LzwLength[n] = static_cast<std::uint16_t>(prevLen + 1);
}

// The next entry, if the table is not full; then the code width follows
// the table.
inline void addEntry(std::uint32_t& nextCode, std::uint32_t& codeSize, std::uint32_t& mask, std::uint32_t oldCode,
                     std::uint32_t prevLen, std::uint32_t fc, const std::uint8_t* current) {
    if (nextCode >= kMaxCodes) return;  // no entries until the next clear code
    makeEntry(nextCode, oldCode, prevLen, fc, current);
    ++nextCode;
    if (nextCode > mask && codeSize < 12) {
        ++codeSize;
        mask = CodeMasks[codeSize - 1];
    }
}

// The value of NextCode at which adding an entry takes more than a store:
// the entry after which the codes widen, or the full table.
inline std::uint32_t specialEntry(std::uint32_t codeSize, std::uint32_t mask) {
    return codeSize < 12 ? mask : kMaxCodes;
}

// How a run of the fast loop writes strings and makes entries.
enum RunKind : int {
    kShortRun,   // short strings held in their entries, each entry made one way
    kMixedRun,   // both forms of every entry made, no branch on the old length
    kPlacedRun,  // as kMixedRun, and every string with a place copied from it
};

class Decoder {
public:
    void run();

private:
    // What the fast loop hands back besides a code it did not take.
    static constexpr std::uint32_t kRunEnded = 0x10000;  // the next code needs the byte input's slow path
    static constexpr std::uint32_t kLineFull = 0x10001;  // the last string completed a line

    template <RunKind Kind>
    std::uint32_t fastRunBody();
    template <RunKind Kind>
    std::uint32_t fastRun();
    template <RunKind Kind>
    std::uint32_t fastRunBitOps();
    std::uint32_t fastRunOf(RunKind kind);
    bool stitch(const std::uint8_t*& c, const std::uint8_t*& l, std::uint64_t& b, std::uint32_t& nb);
    bool step(std::uint32_t code);
    bool firstCode(std::uint32_t code);
    bool begin();
    bool lineFull();
    bool endOfData();
    bool slowByte(std::uint32_t& byte);
    bool fetchCode(std::uint32_t& code);
    bool walk(std::uint32_t code, std::uint32_t& L, std::uint32_t& fc);
    bool overrun(std::uint32_t code);
    void slide();
    void keepPlaces();
    std::uint32_t at(const std::uint8_t* p) const { return static_cast<std::uint32_t>(p - hist); }
    void finish();

    // --- byte input: cur runs up to lim without a check; lim is the end of
    // the current sub-block or block, whichever comes first.
    std::uint8_t* const buf = State.ReadBuffer;
    const std::uint8_t* cur = buf;
    const std::uint8_t* blockEnd = buf;  // nothing read yet: the first byte reads a block
    const std::uint8_t* lim = buf;
    const std::uint8_t* winStart = buf;
    std::uint32_t subLeft = 0;  // sub-block bytes left as of winStart
    // The run that the last refill across a length byte entered, and the
    // run before it (its start and sub-block bytes left as of that start).
    const std::uint8_t* stitchedRun = nullptr;
    const std::uint8_t* stitchedFrom = nullptr;
    std::uint32_t stitchedLeft = 0;

    // --- bit input: whole runs of bytes are taken ahead; what the code
    // fetches did not need is handed back when the decode ends.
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
    // InCode as of the last set-up of the table; the code of every string
    // step since then becomes OldCode too.
    std::uint32_t inCode = State.InCode;
    std::uint32_t firstChar = State.FirstChar;
    std::uint32_t prevLen = 0;  // the old code's string length when sound, else 0

    // --- output: strings are written into the history; the line being
    // decoded starts at lineStart; the old code's string, when sound, ends
    // at out. Past lineEnd there is room for a whole string and a copy's
    // overrun.
    std::uint8_t* const hist = State.LzwHistory;
    const std::uint32_t width = State.LineWidth;
    std::uint8_t* out = hist;
    std::uint8_t* lineStart = hist;
    std::uint8_t* lineEnd = hist + width;
    bool overran = false;         // a chain ran past LzwStack
    RunKind runKind = kShortRun;  // see the end of fastRun
    // Since the first kPlacedRun, every code's place is one where its string
    // is, or all ones: a clear code forgets the places of the codes it
    // redefines.
    bool placesKept = false;
    bool pixelBufferOwed = false;  // the last line output, before lineStart, is not in PixelBuffer
    // Nothing that the line output reads for this choice changes during a
    // decode, so it is made once.
    const bool outputTakesLine = lineOutputTakesLine(width);
};

// Near the end of a sub-block: the refill takes the bytes left in it and
// goes on after the next length byte, when the next sub-block holds 8 bytes
// or more in this block; then that sub-block is the run. False when the
// next code needs the slow path.
inline bool Decoder::stitch(const std::uint8_t*& c, const std::uint8_t*& l, std::uint64_t& b, std::uint32_t& nb) {
    if (l == blockEnd || blockEnd - l < 9 || *l < 8) return false;  // block end, or a short or last sub-block
    const std::uint32_t left = static_cast<std::uint32_t>(l - c);
    std::uint64_t head, next;
    std::memcpy(&head, c, 8);  // inside the block, which goes on past l + 8
    std::memcpy(&next, l + 1, 8);
    const std::uint64_t v = left ? (head & ((std::uint64_t(1) << (8 * left)) - 1)) | (next << (8 * left)) : next;
    b |= v << nb;
    const std::uint32_t take = (63 - nb) >> 3;
    nb |= 56;
    if (take < left) {
        c += take;
        return true;
    }
    // Into the next sub-block: the bytes taken ahead may later go back
    // across its length byte.
    stitchedRun = l + 1;
    stitchedFrom = winStart;
    stitchedLeft = subLeft;
    subLeft = *l;
    winStart = l + 1;
    c = winStart + (take - left);
    l = winStart + std::min<std::uint32_t>(subLeft, static_cast<std::uint32_t>(blockEnd - winStart));
    return true;
}

// The codes of sound strings and the code being defined from a sound old
// string, as long as the input needs no slow path and no line is completed;
// the old string is sound when it starts.
// Returns the first code it does not take (already fetched), kRunEnded
// before a fetch it cannot do, or kLineFull after a string that completed a
// line.
template <RunKind Kind>
[[gnu::always_inline]] inline std::uint32_t Decoder::fastRunBody() {
    const std::uint8_t* c = cur;
    std::uint64_t b = bits;
    std::uint32_t nb = nbits;
    std::uint32_t size = codeSize, mk = mask;
    // Indexes as wide as a pointer need no widening at each use.
    std::size_t next = nextCode, old = oldCode;
    std::uint32_t special = specialEntry(size, mk);
    std::size_t plen = prevLen;
    std::uint8_t* const h = State.LzwHistory;
    std::uint8_t* const end = lineEnd;
    std::uint8_t* const start = out;
    std::uint8_t* o = start;
    std::uint32_t result = kRunEnded;
    std::size_t shorts = 0;  // strings of up to 8 pixels, counted in mixed runs
    // One code; false when it ends the loop, with result set. Unless
    // `checked`, the caller knows that the entry this code adds is a plain
    // one (the code width and the table's fullness stay as they are).
    auto one = [&](auto checked) __attribute__((always_inline))->bool {
        const std::size_t code = b & mk;
        b >>= size;
        // Unchecked codes all have the same width: the caller takes their
        // bits from nb together.
        if (decltype(checked)::value) nb -= size;
        std::size_t L;
        std::uint64_t fc;  // as wide as the chunk it joins
        if (Kind == kPlacedRun && code < next) [[likely]] {
            L = State.LzwLength[code];
            shorts += L - 1 < 8;
            const std::uint32_t from = State.LzwOccurrence[code];
            const std::uint32_t here = static_cast<std::uint32_t>(o - h);
            if ((L != 0) & (from < here)) [[likely]] {
                copyString(o, h + from, L);
                fc = *o;
            } else if (L - 1 < 8) {
                // A short string without a place yet.
                const std::uint64_t chunk = State.LzwChunk[code];
                store8(o, chunk);
                fc = chunk & 0xFF;
            } else {
                result = static_cast<std::uint32_t>(code);
                return false;
            }
            State.LzwOccurrence[code] = here;
        } else if (code < next) [[likely]] {
            L = State.LzwLength[code];
            if (L - 1 < 8) [[likely]] {
                if constexpr (Kind != kShortRun) ++shorts;
                const std::uint64_t chunk = State.LzwChunk[code];
                store8(o, chunk);
                fc = chunk & 0xFF;
            } else {
                const std::uint32_t from = State.LzwOccurrence[code];
                const std::uint32_t here = static_cast<std::uint32_t>(o - h);
                if ((L == 0) | (from >= here)) [[unlikely]] {
                    // The clear or end code, an unsound chain, or gone from
                    // the history.
                    result = static_cast<std::uint32_t>(code);
                    return false;
                }
                copyString(o, h + from, L);
                State.LzwOccurrence[code] = here;
                fc = *o;
            }
        } else if (code == next) {
            // The code being defined: the old string, just written, and its
            // own first pixel.
            fc = *(o - plen);
            if (plen <= 8)
                store8(o, State.LzwChunk[old]);
            else
                copyString(o, o - plen, plen);
            o[plen] = static_cast<std::uint8_t>(fc);
            L = plen + 1;
        } else {
            result = static_cast<std::uint32_t>(code);
            return false;
        }
        if (!decltype(checked)::value || next < special) [[likely]] {
            if constexpr (Kind != kShortRun)
                makeEntryEitherWay(next, old, static_cast<std::uint32_t>(plen), fc, o);
            else
                makeSoundEntry(next, old, static_cast<std::uint32_t>(plen), fc, o);
            ++next;
        } else {
            std::uint32_t n = static_cast<std::uint32_t>(next);
            addEntry(n, size, mk, static_cast<std::uint32_t>(old), static_cast<std::uint32_t>(plen),
                     static_cast<std::uint32_t>(fc), o);
            next = n;
            special = specialEntry(size, mk);
        }
        plen = L;
        old = code;
        o += L;
        if (o >= end) [[unlikely]] {
            result = kLineFull;
            return false;
        }
        return true;
    };
    const std::uint8_t* l = lim;
    for (;;) {
        // 56 bits or more hold four codes of up to 12 bits.
        if (l - c >= 8) [[likely]] {
            refill(c, b, nb);
        } else if (!stitch(c, l, b, nb)) {
            break;
        }
        // Each code adds at most one entry: four codes away from the special
        // entry, none of them needs the check.
        if (next + 4 <= special) [[likely]] {
            const std::false_type plain;
            if (!one(plain)) {
                nb -= size;
                break;
            }
            if (!one(plain)) {
                nb -= 2 * size;
                break;
            }
            if (!one(plain)) {
                nb -= 3 * size;
                break;
            }
            nb -= 4 * size;
            if (!one(plain)) break;
        } else {
            const std::true_type checked;
            if (!one(checked) || !one(checked) || !one(checked) || !one(checked)) break;
        }
    }
    lim = l;
    // Strings of more than 8 pixels on average (a line or so of codes to
    // tell): long and short strings mix, and the next run makes its entries
    // without a branch on their length; where fewer than half of them were
    // short, it copies the short ones from their places too (wide gradients:
    // 0.7 of the time; with runs of short strings between long ones, as in
    // line art, one more way each is slower). The codes taken are counted
    // from the bits taken, at the width they end with; a sub-block's length
    // byte counts too, and neither moves the count much.
    const std::size_t codes = ((c - cur) * 8 + nbits - nb) / size;
    if (codes >= 64) {
        const bool mixed = static_cast<std::size_t>(o - start) > 8 * codes;
        runKind = !mixed ? kShortRun : Kind != kShortRun && 2 * shorts < codes ? kPlacedRun : kMixedRun;
    }
    if (o != start) firstChar = *(o - plen);  // the first pixel of the last string
    cur = c;
    bits = b;
    nbits = nb;
    codeSize = size;
    mask = mk;
    nextCode = static_cast<std::uint32_t>(next);
    oldCode = static_cast<std::uint32_t>(old);
    prevLen = static_cast<std::uint32_t>(plen);
    out = o;
    return result;
}

template <RunKind Kind>
[[gnu::noinline]] std::uint32_t Decoder::fastRun() {
    return fastRunBody<Kind>();
}

// The same loop where shifts may take their count from any register and
// leave the flags alone (BMI2): fewer moves into the count register and
// fewer values out of registers a code.
#if RASTEL_DECODER_BIT_OPS
#define RASTEL_BIT_OPS_TARGET __attribute__((target("bmi,bmi2")))
#else
#define RASTEL_BIT_OPS_TARGET
#endif
template <RunKind Kind>
[[gnu::noinline]] RASTEL_BIT_OPS_TARGET std::uint32_t Decoder::fastRunBitOps() {
    return fastRunBody<Kind>();
}

std::uint32_t Decoder::fastRunOf(RunKind kind) {
    static const bool bitOps = decoderBitOpsChosen();
    if (bitOps)
        return kind == kPlacedRun  ? fastRunBitOps<kPlacedRun>()
               : kind == kMixedRun ? fastRunBitOps<kMixedRun>()
                                   : fastRunBitOps<kShortRun>();
    return kind == kPlacedRun  ? fastRun<kPlacedRun>()
           : kind == kMixedRun ? fastRun<kMixedRun>()
                               : fastRun<kShortRun>();
}

// The data has ended: at a zero-length sub-block, or at a block read that
// delivered nothing.
bool Decoder::endOfData() {
    State.EndOfData = -1;
    winStart = lim = cur;
    dataEnded = true;
    return false;
}

// A byte outside the current run: sub-block length bytes and block reads.
bool Decoder::slowByte(std::uint32_t& byte) {
    subLeft -= static_cast<std::uint32_t>(cur - winStart);
    for (;;) {
        if (cur == blockEnd) {
            const std::uint16_t before = static_cast<std::uint16_t>(blockEnd - buf);
            readBlock();
            cur = buf;
            blockEnd = buf + State.ReadLen;
            if (cur == blockEnd) {
                // A read that delivered nothing after a block of this call
                // leaves the count at that block's end: the file ended there.
                if (before != 0) {
                    State.BlockCount = static_cast<std::int16_t>(State.BlockCount - 1);
                    State.ReadLen = before;
                    cur = blockEnd = buf + before;
                }
                return endOfData();
            }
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
}

// One code of codeSize bits; false when the data ended first.
bool Decoder::fetchCode(std::uint32_t& code) {
    if (lim - cur >= 8) {
        refill(cur, bits, nbits);
    } else if (nbits < codeSize) {
        do {
            std::uint32_t byte;
            if (cur < lim)
                byte = *cur++;
            else if (!slowByte(byte))
                return false;
            bits |= std::uint64_t(byte) << nbits;
            nbits += 8;
        } while (nbits < codeSize);
    }
    code = static_cast<std::uint32_t>(bits) & mask;
    bits >>= codeSize;
    nbits -= codeSize;
    return true;
}

// Outputs every line that the strings so far completed; what runs past the
// last of them starts the next line. False when Escape stopped the decode,
// after the code fetch at which it stops.
bool Decoder::lineFull() {
    bool escaped = false;
    do {
        // Where the output reads nothing but the line from PixelBuffer (the
        // memory image copy, the 24-bit expansion), it reads it straight
        // from the history, and PixelBuffer gets the last such line when the
        // decode ends.
        if (outputTakesLine) {
            State.LineX = static_cast<std::uint16_t>(width);
            endLineFrom(lineStart);
            pixelBufferOwed = true;
        } else {
            std::memcpy(State.PixelBuffer, lineStart, width);
            State.LineX = static_cast<std::uint16_t>(width);
            endLine();
            pixelBufferOwed = false;
        }
        if (State.AbortFlag) escaped = true;
        lineStart += width;
    } while (static_cast<std::uint32_t>(out - lineStart) >= width);
    lineEnd = lineStart + width;
    if (lineEnd > hist + kLzwHistorySize) slide();
    if (!escaped) return true;
    std::uint32_t ignored;
    (void)fetchCode(ignored);
    return false;
}

// The history is full: its last bytes move to the start, which keeps the
// line being decoded and the last string; the occurrences move with them or
// are gone.
void Decoder::slide() {
    std::uint8_t* const from = out - kLzwHistoryKeep;
    const std::uint32_t shift = static_cast<std::uint32_t>(from - hist);
    std::memmove(hist, from, kLzwHistoryKeep);
    out -= shift;
    lineStart -= shift;
    lineEnd -= shift;
    // An occurrence that moves out of the history becomes all ones, beyond
    // any place in it. Occurrences lie below 2^31, so one sign test per
    // entry, without a branch, tells where each one goes. The roots' places
    // move too.
    std::uint32_t* const occurrences = State.LzwOccurrence;
    const std::uint32_t last = nextCode;
    for (std::uint32_t c = 0; c < last; ++c) {
        const auto moved = static_cast<std::int32_t>(occurrences[c] - shift);
        occurrences[c] = static_cast<std::uint32_t>(moved | (moved >> 31));
    }
}

// Before the first kPlacedRun: only the long strings defined so far have
// places of their own strings (the table is this call's); every other
// place is forgotten.
void Decoder::keepPlaces() {
    for (std::uint32_t c = 0; c < kMaxCodes; ++c)
        if (c >= nextCode || State.LzwLength[c] <= 8) State.LzwOccurrence[c] = ~0u;
    placesKept = true;
}

// A string taken from the table's chains onto LzwStack and then to out: a
// chain of unknown soundness (damaged data, or a first code above the
// roots), or a sound one whose occurrence left the history. False when the
// chain is longer than the stack; the decode then ends.
bool Decoder::walk(std::uint32_t code, std::uint32_t& L, std::uint32_t& fc) {
    std::uint8_t* const stack = State.LzwStack;
    std::uint8_t* const stackEnd = stack + kLzwTableSize;
    std::uint8_t* d = stackEnd;
    std::uint32_t k = code;
    if (code >= nextCode) {
        *--d = static_cast<std::uint8_t>(firstChar);
        k = oldCode;
    }
    if (k >= clear) {
        do {
            if (d == stack) return false;
            *--d = State.LzwSuffix[k];
            k = State.LzwPrefix[k] & (kMaxCodes - 1);
        } while (k > clear);
    }
    if (d == stack) return false;
    fc = k & 0xFF;
    *--d = static_cast<std::uint8_t>(fc);
    L = static_cast<std::uint32_t>(stackEnd - d);
    std::memcpy(out, d, L);
    return true;
}

// A chain longer than the stack ends the decode.
bool Decoder::overrun(std::uint32_t code) {
    State.EndOfData = -1;
    inCode = code;
    overran = true;
    return false;
}

// Every code the fast loop does not take. False when the decode stops.
bool Decoder::step(std::uint32_t code) {
    std::uint32_t L;
    std::uint32_t fc;
    if (code < nextCode && (L = State.LzwLength[code]) != 0) {
        // A sound string (met outside a run, or gone from the history).
        const std::uint32_t from = State.LzwOccurrence[code];
        if (L <= 8)
            store8(out, State.LzwChunk[code]);
        else if (from < static_cast<std::uint32_t>(out - hist))
            copyString(out, hist + from, L);
        else if (!walk(code, L, fc))
            return overrun(code);
        if (L > 8) State.LzwOccurrence[code] = at(out);
        fc = *out;
        addEntry(nextCode, codeSize, mask, oldCode, prevLen, fc, out);
        prevLen = L;
    } else {
        if (code == endCode) return false;
        if (code == clear) {
            if (nextCode != clear + 2) inCode = oldCode;  // a string step came since the last set-up
            if (placesKept) std::fill(State.LzwOccurrence + clear + 2, State.LzwOccurrence + nextCode, ~0u);
            nextCode = clear + 2;
            codeSize = minCodeSize + 1;
            mask = CodeMasks[codeSize - 1];
            if (!fetchCode(code)) return false;
            return firstCode(code);
        }
        if (code >= nextCode && prevLen != 0) {
            // The code being defined: the old string, just written, and its
            // first pixel.
            fc = *(out - prevLen);
            copyString(out, out - prevLen, prevLen);
            out[prevLen] = static_cast<std::uint8_t>(fc);
            L = prevLen + 1;
        } else if (!walk(code, L, fc)) {
            return overrun(code);
        }
        addEntry(nextCode, codeSize, mask, oldCode, prevLen, fc, out);
        // The code being defined, or a walked one: what the table now says
        // of it (its length is 0 unless its chain is sound).
        prevLen = code < nextCode ? State.LzwLength[code] : 0;
    }
    oldCode = code;
    firstChar = fc;
    out += L;
    if (out >= lineEnd) return lineFull();
    return true;
}

// The first code after a clear code: its pixel, and no new entry.
bool Decoder::firstCode(std::uint32_t code) {
    oldCode = code;
    prevLen = code < clear ? 1 : 0;
    firstChar = code & 0xFF;
    *out = static_cast<std::uint8_t>(firstChar);
    if (++out >= lineEnd) return lineFull();
    return true;
}

// The first code of the data starts the table afresh, whether or not the
// encoder wrote a clear code before it: nothing of an earlier call counts.
bool Decoder::begin() {
    std::uint32_t code;
    if (!fetchCode(code) || code == endCode) return false;
    if (code == clear) return step(code);
    return firstCode(code);
}

void Decoder::run() {
    // Roots are table entries of one pixel; the clear and end codes are
    // marked unsound and so reach the checks for them.
    for (std::uint32_t c = 0; c < clear; ++c) {
        State.LzwLength[c] = 1;
        State.LzwChunk[c] = c;
    }
    State.LzwLength[clear] = 0;
    State.LzwLength[endCode] = 0;
    bool going = begin();
    while (going) {
        std::uint32_t code;
        if (prevLen == 0) [[unlikely]] {
            // The fast loop takes sound old strings only.
            going = fetchCode(code) && step(code);
            continue;
        }
        if (runKind == kPlacedRun && !placesKept) keepPlaces();
        code = fastRunOf(runKind);
        if (code == kLineFull) {
            going = lineFull();
        } else if (code != kRunEnded) {
            going = step(code);
        } else {
            // The last bytes of a run, up to the next one, code by code.
            do {
                going = fetchCode(code) && step(code);
            } while (going && lim - cur < 8);
        }
    }
    finish();
}

// The state as the plain algorithm leaves it.
void Decoder::finish() {
    // Bytes taken ahead that no code needed go back: after a code fetch
    // fewer than 8 bits are left over. When the data ended, every byte was
    // needed.
    if (!dataEnded) {
        const std::uint32_t back = nbits >> 3;
        const std::uint32_t inRun = static_cast<std::uint32_t>(cur - winStart);
        if (winStart == stitchedRun && inRun <= back) {
            // No byte of the run that a refill entered across a length byte
            // was needed: that length byte and what comes before it go back.
            cur = winStart - 1 - (back - inRun);
            winStart = stitchedFrom;
            subLeft = stitchedLeft;
        } else {
            cur -= back;
        }
        nbits &= 7;
    }
    bits &= (std::uint64_t(1) << nbits) - 1;
    // The line so far, as pixel by pixel output would have left it. The
    // history still holds the last full line: a slide keeps more than two.
    if (pixelBufferOwed) std::memcpy(State.PixelBuffer, lineStart - width, width);
    const std::uint32_t x = static_cast<std::uint32_t>(out - lineStart);
    std::memcpy(State.PixelBuffer, lineStart, x);

    // A block whose last byte was consumed counts whole (ReadPos = ReadLen),
    // so that the byte count is exact at a block's end too.
    State.ReadPos = static_cast<std::int16_t>(cur - buf);
    State.SubBlockLeft = static_cast<std::uint16_t>(subLeft - static_cast<std::uint32_t>(cur - winStart));
    State.BitBuffer = static_cast<std::uint32_t>(bits);
    State.BitCount = static_cast<std::uint16_t>(nbits);
    State.NextCode = static_cast<std::uint16_t>(nextCode);
    State.CodeSize = static_cast<std::uint16_t>(codeSize);
    State.CodeLimit = static_cast<std::uint16_t>(1u << codeSize);
    State.OldCode = static_cast<std::uint16_t>(oldCode);
    if (!overran && nextCode != clear + 2) inCode = oldCode;
    State.InCode = static_cast<std::uint16_t>(inCode);
    State.FirstChar = static_cast<std::uint8_t>(firstChar);
    State.LineX = static_cast<std::uint16_t>(x);
}

}  // namespace

bool decoderBitOpsAvailable() {
#if RASTEL_DECODER_BIT_OPS
    return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

// Every processor with AVX2 has BMI2 too: OSTREL_SIMD=plain rules both out.
bool decoderBitOpsChosen() {
    return decoderBitOpsAvailable() && win16::allowedVectorLevel() >= win16::VectorLevel::Avx2;
}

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
        rastel::Decoder().run();
    }

    if (State.EscapeFlag) return -1;
    return int32_t(State.BlockCount) * 12288 + int32_t(State.ReadPos);
}
