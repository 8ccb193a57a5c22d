// XDECOMPRESS over arbitrary file bytes, with the decode's geometry, colour
// mode, output targets, transparency and memory image taken from a fixed-size
// prefix of the input (decode_params.h), onto the stand-in's displays.
//
// Besides the sanitizers it checks what a decode must never do: return a
// count outside the file, change the colour tables, run LineX past the line
// buffer, read stale bytes of the read buffer, write into the blocks beside
// the memory image or, where every address and
// size it was given is sound, make the stand-in refuse an access.
#include "decode_params.h"
#include "memory_file.h"
#include "read_guard.h"

#include <rastel/rastel.h>
#include <win16/win16.h>

#include "engine_state.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using fuzz::DecodeParams;
using rastel::State;

constexpr int16_t kDisplayWidth = 640;
constexpr int16_t kDisplayHeight = 480;
constexpr uint32_t kMaxImageBlock = 4u << 20;

// Displays and windows live for the whole run; a window per placement: the
// whole display, inside it, running off its lower right and off its upper left.
struct Screens {
    uint16_t display[4] = {};
    HWND window[4][4] = {};
    int fd = -1;

    Screens() {
        for (int d = 0; d < 4; ++d) {
            display[d] = Win16CreateDisplay(fuzz::kDisplayBits[d], kDisplayWidth, kDisplayHeight);
            window[d][0] = Win16CreateWindow(display[d], 0, 0, kDisplayWidth, kDisplayHeight);
            window[d][1] = Win16CreateWindow(display[d], 100, 50, 200, 100);
            window[d][2] = Win16CreateWindow(display[d], 560, 400, 300, 200);
            window[d][3] = Win16CreateWindow(display[d], -100, -50, 300, 200);
            if (display[d] == 0) std::abort();
        }
        fd = memfd_create("decompress_fuzzer", 0);
        if (fd < 0) std::abort();
    }
};

Screens& screens() {
    static Screens s;
    return s;
}

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "decompress_fuzzer: %s\n", what);
    std::abort();
}

struct Random {
    uint32_t state;
    uint32_t next() {
        state += 0x9E3779B9u;
        uint32_t z = state;
        z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
        z = (z ^ (z >> 13)) * 0xC2B2AE35u;
        return z ^ (z >> 16);
    }
    int16_t byte() { return static_cast<int16_t>(next() & 0xFF); }
};

// A line header of the viewer's own (PASSDIBINFO) that does not describe
// the line: any width, height, bit count and colour count.
void passHostileHeader(Random& rng, int32_t length) {
    static constexpr int32_t kHeights[6] = {1, 2, 100, -1, -100, 0};
    static constexpr uint16_t kBitCounts[8] = {4, 8, 24, 1, 16, 32, 0, 0xFFFF};
    const uint32_t pick = rng.next();
    BITMAPINFOHEADER h{};
    h.biSize = (pick & 1) ? 40 : rng.next();
    h.biWidth = (pick & 2) ? length : static_cast<int32_t>(rng.next());
    h.biHeight = (pick & 4) ? kHeights[(pick >> 8) % 6] : static_cast<int32_t>(rng.next());
    h.biPlanes = (pick & 8) ? 1 : static_cast<uint16_t>(rng.next());
    h.biBitCount = kBitCounts[(pick >> 12) & 7];
    h.biCompression = (pick & 16) ? BI_RGB : rng.next();
    h.biClrUsed = (pick & 32) ? 0 : rng.next();
    uint8_t bytes[sizeof h + sizeof(RGBQUAD)] = {};
    std::memcpy(bytes, &h, sizeof h);
    const uint16_t selector = Win16RegisterSegment(bytes, sizeof bytes);
    PASSDIBINFO(MAKE_FAR(selector, 0));
    Win16UnregisterSegment(selector);
}

// Palette, look-up tables and the line header, as the viewer sets them up.
void setUpColours(const DecodeParams& p, int32_t length) {
    Random rng{p.colourSeed};
    XINITSQRTBL();
    GETCOLORDEPTH(static_cast<int16_t>(p.colorDepth));
    const bool trueColour = p.colourSeed & 1;
    for (int16_t i = 0; i < 256; ++i) {
        if (trueColour)
            SAVEDACTBL24(rng.byte(), rng.byte(), rng.byte(), i);
        else
            SAVEDACTBL(rng.byte(), rng.byte(), rng.byte(), i);
    }
    if (p.colourSeed & 2) {
        for (int16_t i = 0; i < 256; ++i) {
            UPDATELUT(i, rng.byte());
            UPDATEBMP(i, rng.byte());
            UPDATEXLUT(i, rng.byte());
            UPDATEXBMP(i, rng.byte());
            UPDATELUT2(i, rng.byte());
            UPDATEBMP2(i, rng.byte());
            UPDATEXLUT2(i, rng.byte());
            UPDATEXBMP2(i, rng.byte());
        }
    }
    const int header = p.colorDepth >= 16 ? 0 : p.colorDepth == 8 ? 1 : 2 + ((p.colourSeed >> 2) & 1);
    switch ((p.colourSeed & 8) ? (p.colourSeed >> 4) & 3 : header) {
        case 0: INITTRUDIB(length, 1); break;
        case 1: INITSVGADIB(length, 1); break;
        case 2: INITVGADIB(length, 1); break;
        default: INITVGA16DIB(length, 1); break;
    }
    if (p.colourSeed & 0x40) passHostileHeader(rng, length);
}

// What the decode must leave alone: every table the output only reads.
struct Tables {
    uint8_t dac[3][256];
    uint8_t flags[256];
    uint16_t squares[256];
    uint8_t luts[4][rastel::kLutSize];
    BITMAPINFO dib;

    static Tables of(const rastel::EngineState& s) {
        Tables t;
        std::memcpy(t.dac[0], s.DacRed, 256);
        std::memcpy(t.dac[1], s.DacGreen, 256);
        std::memcpy(t.dac[2], s.DacBlue, 256);
        std::memcpy(t.flags, s.ColorFlags, 256);
        std::memcpy(t.squares, s.SquareTable, sizeof t.squares);
        std::memcpy(t.luts[0], s.Lut, rastel::kLutSize);
        std::memcpy(t.luts[1], s.BmpLut, rastel::kLutSize);
        std::memcpy(t.luts[2], s.Lut2, rastel::kLutSize);
        std::memcpy(t.luts[3], s.BmpLut2, rastel::kLutSize);
        std::memcpy(&t.dib, &s.DibInfo, sizeof t.dib);
        return t;
    }
    bool operator==(const Tables& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// A block of the viewer's on either side of the memory image: the decode
// must never reach into it, whatever the image's description says.
class Fence {
public:
    static constexpr uint32_t kSize = 0x10000;
    static constexpr uint8_t kPattern = 0xA5;
    Fence() : handle_(GlobalAlloc(GHND, kSize)), host_(Win16ResolveHuge(GlobalLock(handle_), kSize)) {
        if (host_ == nullptr) std::abort();
        std::memset(host_, kPattern, kSize);
    }
    ~Fence() { GlobalFree(handle_); }
    Fence(const Fence&) = delete;
    Fence& operator=(const Fence&) = delete;
    bool intact() const {
        static const std::vector<uint8_t> pattern(kSize, kPattern);
        return std::memcmp(host_, pattern.data(), kSize) == 0;
    }

private:
    HGLOBAL handle_;
    uint8_t* host_;
};

FarPtr oddTarget(unsigned kind, FarPtr image, FarPtr sameBuffer, FarPtr otherBuffer) {
    switch (kind) {
        case 0: return 0;
        case 1: return image;
        case 2: return otherBuffer;
        default: return Win16HugeAdd(sameBuffer, 6000);
    }
}

// For reading a reproducer: the set-up it makes and what the decode did.
void describe(const DecodeParams& p, int32_t length, uint32_t blockSize, size_t fileSize, int32_t result) {
    std::fprintf(stderr,
                 "code %d width %d height %d top %d origin %d flags 0x%02x memmode %d trans %d/%d bitmap %d window %d\n"
                 "depth %u display %d rows %d rowbytes %d block %u length %d winorigin %d,%d seed 0x%08x extra 0x%02x\n"
                 "file %zu bytes, result %d, LineRow %u, LineX %u, faults %u\n",
                 p.minCodeSize, p.lineWidth, p.imageHeight, p.topRow, p.originX, p.flags, p.memBuffMode,
                 p.transparentMode, p.transparentIndex, p.lineBitmapKind, p.windowKind, p.colorDepth, p.displayBits,
                 p.memRows, p.memRowBytes, blockSize, length, p.winOriginX, p.winOriginY, p.colourSeed, p.extra,
                 fileSize, result, State.LineRow, State.LineX, Win16FaultCount());
}

void runOne(const DecodeParams& p, const uint8_t* file, size_t fileSize) {
    Screens& world = screens();
    fuzz::unguardReadBuffer();
    ASAN_UNPOISON_MEMORY_REGION(State.TgaBuffer, sizeof State.TgaBuffer);
    State = rastel::EngineState{};
    Win16ResetKeyboard();
    Win16ResetFaults();

    const int32_t length = fuzz::lineLength(p);
    setUpColours(p, length);
    State.HotSpots = (p.flags & fuzz::kHotSpots) ? 1 : 0;
    static constexpr int16_t kTransparentModes[4] = {0, 1, 2, 0x55};
    SETTRANSCOLORIDX(kTransparentModes[p.transparentMode], p.transparentIndex);

    int displayIndex = 0;
    while (fuzz::kDisplayBits[displayIndex] != p.displayBits) ++displayIndex;
    const HWND wnd = world.window[displayIndex][p.windowKind];
    const HDC windowDC = GetDC(wnd);
    const HDC lineDC = CreateCompatibleDC(windowDC);
    static constexpr int16_t kFixedWidths[4] = {0, 6148, 1, 8192};
    const int16_t bitmapWidth = p.lineBitmapKind == 0 ? static_cast<int16_t>(std::clamp<int32_t>(length, 1, 8192))
                                                      : kFixedWidths[p.lineBitmapKind];
    const HBITMAP lineBitmap = CreateCompatibleBitmap(windowDC, bitmapWidth, 1);
    const HGDIOBJ previous = SelectObject(lineDC, lineBitmap);

    XSETWINPARMS(p.flags & fuzz::kNoAlign, lineBitmap, windowDC, lineDC, p.imageHeight, p.winOriginX, p.winOriginY,
                 (p.flags & fuzz::kWinMode3) ? 3 : 0, length);
    SETSCREENPARMS(p.memRowBytes, p.memRows);
    SETMEMBUFF(p.memBuffMode);

    const uint64_t declared = rastel::kMemoryImageHead +
                              uint64_t(std::max<int16_t>(p.memRows, 0)) * std::max<int16_t>(p.memRowBytes, 0);
    uint32_t blockSize = static_cast<uint32_t>(std::min<uint64_t>(declared, kMaxImageBlock));
    if (p.flags & fuzz::kShortImage) {
        const uint32_t shortfall = (p.extra & 15u) * 997u + 1u;
        blockSize = blockSize > shortfall ? blockSize - shortfall : 1;
    }
    const Fence below;
    const HGLOBAL image = GlobalAlloc(GHND, blockSize);
    const FarPtr imagePtr = GlobalLock(image);
    const Fence above;
    PASSMEMDIBPTR(imagePtr);

    const FarPtr sqz = GETMEMADDRSQZBUFF();
    const FarPtr tga = GETMEMADDRTGABUFF();
    const FarPtr sqzUsed = (p.flags & fuzz::kOddSqz) ? oddTarget((p.extra >> 4) & 3, imagePtr, sqz, tga) : sqz;
    const FarPtr tgaUsed = (p.flags & fuzz::kOddTga) ? oddTarget((p.extra >> 6) & 3, imagePtr, tga, sqz) : tga;
    SETMEMADDRSQZBUFF(sqzUsed);
    SETMEMADDRTGABUFF(tgaUsed);

    const bool escape = p.flags & fuzz::kEscape;
    if (escape) Win16PressKey(VK_ESCAPE);

    fuzz::rewriteFile(world.fd, file, fileSize);
    const Tables before = Tables::of(State);

    // The TGA buffer is untouched at the palette depths without transparency,
    // unless it was made the source of the memory copy.
    const bool tgaUnused = State.ColorDepth < 16 && State.TransparentMode == 0 && sqzUsed != tga;
    if (tgaUnused) ASAN_POISON_MEMORY_REGION(State.TgaBuffer, sizeof State.TgaBuffer);
    const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    if (verbose) describe(p, length, blockSize, fileSize, 0);
    XDISKPARMS(static_cast<uint16_t>(world.fd), 0);
    fuzz::guardReadBuffer();
    const int32_t result = XDECOMPRESS(0, p.minCodeSize, p.originX, p.topRow, p.lineWidth, p.imageHeight,
                                       (p.flags & fuzz::kInterlaced) ? 1 : 0);
    fuzz::unguardReadBuffer();
    if (verbose) describe(p, length, blockSize, fileSize, result);
    ASAN_UNPOISON_MEMORY_REGION(State.TgaBuffer, sizeof State.TgaBuffer);

    if (result == -1) {
        if (!escape) finding("-1 without Escape");
    } else if (result < -int32_t(rastel::kReadBufferSize) ||
               result > int64_t(fileSize) + int64_t(rastel::kReadBufferSize)) {
        // Past the end, the empty block read that found it is counted too.
        finding("byte count outside the file");
    }
    if (State.LineX > rastel::kPixelBufferSize) finding("LineX ran past the line buffer");
    if (!below.intact() || !above.intact()) finding("the decode wrote into a block beside the memory image");
    if (!(Tables::of(State) == before)) finding("the decode changed a colour table or the line header");

    // Sound set-up: a block that covers what SETSCREENPARMS says, the library's
    // own buffers as line addresses, a line that fits the line buffer.
    const bool sound = !(p.flags & (fuzz::kShortImage | fuzz::kOddSqz | fuzz::kOddTga)) && declared <= kMaxImageBlock &&
                       length >= 0 && length <= int32_t(rastel::kPixelBufferSize) && p.lineWidth >= 1 &&
                       p.lineWidth <= int16_t(rastel::kPixelBufferSize) && imagePtr != 0;
    if (sound && Win16FaultCount() != 0 && std::getenv("FUZZ_ALLOW_FAULTS") == nullptr)
        finding("the stand-in refused an access although every address and size was sound");

    Win16ResetKeyboard();
    GlobalUnlock(image);
    GlobalFree(image);
    SelectObject(lineDC, previous);
    DeleteObject(lineBitmap);
    DeleteDC(lineDC);
    ReleaseDC(wnd, windowDC);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < fuzz::kPrefixSize) return -1;
    runOne(fuzz::parseParams(data), data + fuzz::kPrefixSize, size - fuzz::kPrefixSize);
    return 0;
}
