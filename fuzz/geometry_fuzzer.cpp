// The geometry exports under hostile arguments: a sequence of calls read
// from the input (map builds, XRESIZE from a device context or a raw file,
// the rectangle fill, the pixel-buffer clear, ZTXRESIZE, and the set-up
// calls they depend on, with handles and far pointers good or bad) over a
// world of four displays, bitmaps in global memory and a raw file.
//
// Beyond the sanitizers it fails when the stand-in refuses an access (the
// exports must ask before they touch), when a call changes a part of the
// engine state that no geometry export owns, when ZTXRESIZE writes outside
// the destination row it names or into its source bitmap, or when
// XCLEARPIXBUFF reaches past the pixel buffer.
#include <rastel/rastel.h>
#include <win16/win16.h>

#include "engine_state.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using rastel::State;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "geometry_fuzzer: %s\n", what);
    std::abort();
}

struct Screen {
    uint16_t display = 0;
    HDC window = 0;
    HDC source = 0, row = 0, line = 0;
    HBITMAP sourceBitmap = 0, rowBitmap = 0, lineBitmap = 0;
};

constexpr uint32_t kBlockBytes = 40 + 1920 * 40;  // past one 64 KB tile

struct World {
    std::array<Screen, 4> screens;
    HGLOBAL sourceBlock = 0, destBlock = 0;
    FarPtr source = 0, dest = 0;
    uint8_t* sourceHost = nullptr;
    uint8_t* destHost = nullptr;
    std::vector<uint8_t> sourceShadow, destShadow;
    int file = -1;

    World() {
        const int16_t bits[4] = {4, 8, 16, 24};
        for (int i = 0; i < 4; ++i) {
            Screen& s = screens[i];
            s.display = Win16CreateDisplay(bits[i], 96, 64);
            s.window = GetDC(Win16CreateWindow(s.display, 0, 0, 96, 64));
            auto memory = [&](HDC& dc, HBITMAP& bm, int16_t w, int16_t h) {
                dc = CreateCompatibleDC(s.window);
                bm = CreateCompatibleBitmap(s.window, w, h);
                SelectObject(dc, bm);
            };
            memory(s.source, s.sourceBitmap, 48, 41);
            memory(s.row, s.rowBitmap, 120, 1);
            memory(s.line, s.lineBitmap, 96, 1);
            std::vector<uint8_t> bitsOfSource(48 * 3 * 41);
            for (size_t k = 0; k < bitsOfSource.size(); ++k) bitsOfSource[k] = uint8_t(k * 13);
            SetBitmapBits(s.sourceBitmap, uint32_t(bitsOfSource.size()), bitsOfSource.data());
        }
        sourceBlock = GlobalAlloc(GHND, kBlockBytes);
        destBlock = GlobalAlloc(GHND, kBlockBytes);
        source = GlobalLock(sourceBlock);
        dest = GlobalLock(destBlock);
        sourceHost = Win16ResolveHuge(source, kBlockBytes);
        destHost = Win16ResolveHuge(dest, kBlockBytes);
        if (!sourceHost || !destHost) std::abort();
        for (uint32_t k = 0; k < kBlockBytes; ++k) sourceHost[k] = uint8_t(k * 7 + k / 251);
        sourceShadow.assign(sourceHost, sourceHost + kBlockBytes);
        destShadow.assign(kBlockBytes, 0);
        file = memfd_create("geometry_fuzzer", 0);
        std::vector<uint8_t> rows(40000);
        for (size_t k = 0; k < rows.size(); ++k) rows[k] = uint8_t(k * 5 + k / 97);
        if (file < 0 || write(file, rows.data(), rows.size()) != ssize_t(rows.size())) std::abort();
    }
};

World& world() {
    static World w;
    return w;
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int16_t word() {
        const uint16_t lo = byte();
        return int16_t(lo | uint16_t(byte()) << 8);
    }
    int32_t dword() { return int32_t(uint32_t(uint16_t(word())) | uint32_t(uint16_t(word())) << 16); }
    // Mostly small numbers, now and then anything.
    int16_t number() {
        const uint8_t kind = byte();
        if (kind < 160) return int16_t(kind % 80);
        if (kind < 200) return int16_t(-(kind % 8));
        return word();
    }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

Screen& screenOf(Reader& in) { return world().screens[in.byte() & 3]; }

// A device context: one of the world's, or any number.
HDC pickContext(Reader& in, HDC good) {
    const uint8_t k = in.byte();
    return k < 200 ? good : uint16_t(in.word());
}

FarPtr pickPointer(Reader& in) {
    World& w = world();
    switch (in.byte() % 6) {
        case 0: return w.source;
        case 1: return w.dest;
        case 2: return Win16HugeAdd(w.dest, uint16_t(in.word()));
        case 3: return GETMEMADDRSQZBUFF();
        case 4: return GETMEMADDRTGABUFF();
        default: {
            // Any address but the library's read buffer and look-up tables: a
            // caller that points the copies there gets what it asked for, which
            // the checks below would take for a stray write.
            const FarPtr p = FarPtr(in.dword());
            const rastel::BufferSelectors& own = rastel::bufferAddresses();
            for (FarPtr b : {own.ReadBuffer, own.Lut[0], own.Lut[1], own.Lut[2], own.Lut[3]})
                if (FAR_SELECTOR(p) == FAR_SELECTOR(b)) return 0;
            return p;
        }
    }
}

int16_t pickDepth(Reader& in) {
    static const int16_t depths[] = {3, 4, 5, 8, 16, 24, 0, 6, 12, 32};
    const uint8_t k = in.byte();
    return k < 240 ? depths[k % 10] : in.word();
}

// Fields no geometry export writes; any change is a stray write.
struct Untouched {
    struct Part {
        const char* name;
        const void* at;
        size_t size;
    };
    static constexpr size_t kParts = 8;
    static std::array<Part, kParts> parts() {
        return {{{"ReadBuffer", State.ReadBuffer, sizeof State.ReadBuffer},
                 {"KeyState", State.KeyState, sizeof State.KeyState},
                 {"LzwSuffix", State.LzwSuffix, sizeof State.LzwSuffix},
                 {"DibInfo", &State.DibInfo, sizeof State.DibInfo},
                 {"ColorFlags", State.ColorFlags, sizeof State.ColorFlags},
                 {"SquareTable", State.SquareTable, sizeof State.SquareTable},
                 {"DacRed", State.DacRed, sizeof State.DacRed},
                 {"look-up tables", State.Lut, 4 * rastel::kLutSize}}};
    }
    std::array<std::vector<uint8_t>, kParts> bytes;
    Untouched() { take(); }
    void take() {
        const auto all = parts();
        for (size_t i = 0; i < kParts; ++i) {
            const uint8_t* b = static_cast<const uint8_t*>(all[i].at);
            bytes[i].assign(b, b + all[i].size);
        }
    }
    // The name of a part that changed, or nullptr.
    const char* changed() const {
        const auto all = parts();
        for (size_t i = 0; i < kParts; ++i)
            if (std::memcmp(all[i].at, bytes[i].data(), all[i].size) != 0) return all[i].name;
        return nullptr;
    }
};

// ZTXRESIZE may change only the row it names, and only in the destination,
// when the line buffers are its own (a caller may point them anywhere).
void checkBitmapResize(int16_t newWidth, int16_t newRow) {
    World& w = world();
    const bool ownBuffers = State.SqzBufferAddress == GETMEMADDRSQZBUFF() &&
                            State.TgaBufferAddress == GETMEMADDRTGABUFF() &&
                            FAR_SELECTOR(State.ClpPointer) >= FAR_SELECTOR(w.dest) &&
                            FAR_SELECTOR(State.ClpPointer) < FAR_SELECTOR(w.dest) + 8 * 2;
    if (!ownBuffers) {
        std::memcpy(w.sourceShadow.data(), w.sourceHost, kBlockBytes);
        std::memcpy(w.destShadow.data(), w.destHost, kBlockBytes);
        return;
    }
    if (std::memcmp(w.sourceHost, w.sourceShadow.data(), kBlockBytes) != 0)
        finding("ZTXRESIZE wrote into its source bitmap");
    uint32_t first = kBlockBytes, last = 0;
    for (uint32_t k = 0; k < kBlockBytes; ++k)
        if (w.destHost[k] != w.destShadow[k]) {
            first = std::min(first, k);
            last = k;
        }
    if (first == kBlockBytes) return;
    // Where the named row lies in the destination block.
    const int64_t start = int64_t(FAR_SELECTOR(State.ClpPointer) - FAR_SELECTOR(w.dest)) / 8 * 65536 +
                          FAR_OFFSET(State.ClpPointer) - FAR_OFFSET(w.dest);
    const bool small = State.ColorDepth <= 8;
    const int64_t stride = small ? int64_t(newWidth) : (3 * int64_t(newWidth) + 3) & ~3;
    const int64_t row = start + (small ? 1064 : 40) + int64_t(newRow) * stride;
    if (newWidth <= 0 || newRow < 0 || int64_t(first) < row || int64_t(last) >= row + stride)
        finding("ZTXRESIZE wrote outside the row it names");
    std::memcpy(w.destShadow.data(), w.destHost, kBlockBytes);
}

// One call; returns whether it was a set-up of tables or line header.
bool step(Reader& in) {
    World& w = world();
    const unsigned op = in.byte() % 13u;
    static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "geometry_fuzzer: call %u\n", op);
    switch (op) {
        case 0: GETCOLORDEPTH(pickDepth(in)); break;
        case 1: {
            const int16_t n = in.number(), o = in.number();
            XRESIZEPARMS(n, o);
            break;
        }
        case 2: {
            const int16_t n = in.number(), o = in.number();
            YRESIZEPARMS(n, o);
            break;
        }
        case 3: {
            Screen& s = screenOf(in);
            const HDC row = pickContext(in, s.row);
            const HBITMAP bitmap = in.byte() < 220 ? s.rowBitmap : uint16_t(in.word());
            int16_t a[6];
            for (int16_t& v : a) v = in.number();
            const int16_t file = in.byte() < 200 ? int16_t(w.file) : in.word();
            XRESIZE(row, bitmap, a[0], a[1], a[2], a[3], a[4], a[5], file);
            break;
        }
        case 4: {
            const int16_t i = in.word();
            (void)READXPT(i);
            (void)READYPT(i);
            break;
        }
        case 5: {
            int16_t a[7];
            for (int16_t& v : a) v = in.number();
            ZTFILLRECT(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
            break;
        }
        case 6: {
            const uint8_t after = State.TgaBuffer[0];
            XCLEARPIXBUFF(in.word());
            if (State.TgaBuffer[0] != after) finding("XCLEARPIXBUFF reached past the pixel buffer");
            break;
        }
        case 7: {
            int16_t a[4];
            for (int16_t& v : a) v = in.number();
            if (verbose)
                std::fprintf(stderr, "geometry_fuzzer: ZTXRESIZE(%d, %d, %d, %d) at depth %u\n", a[0], a[1], a[2], a[3],
                             State.ColorDepth);
            ZTXRESIZE(a[0], a[1], a[2], a[3]);
            checkBitmapResize(a[0], a[1]);
            break;
        }
        case 8: {
            const uint8_t k = in.byte();
            SETMEMBUFF(k < 100 ? 0 : k < 200 ? -1 : in.word());
            break;
        }
        case 9: {
            Screen& s = screenOf(in);
            const bool sourceRows = in.byte() & 1;
            const HDC window = pickContext(in, s.window);
            const int16_t noAlign = in.byte() & 1, rows = in.number(), x = in.number(), y = in.number(),
                          mode = in.number();
            const int32_t length = in.byte() < 200 ? in.number() : in.dword();
            XSETWINPARMS(uint16_t(noAlign), sourceRows ? s.sourceBitmap : s.lineBitmap, window,
                         sourceRows ? s.source : s.line, rows, x, y, mode, length);
            break;
        }
        case 10:
            if (in.byte() & 1)
                PASSMEMDIBPTR(pickPointer(in));
            else
                PASSMEMCLPPTR(pickPointer(in));
            break;
        case 11:
            if (in.byte() & 1)
                SETMEMADDRSQZBUFF(pickPointer(in));
            else
                SETMEMADDRTGABUFF(pickPointer(in));
            break;
        case 12: {
            // The tables and the line header the fill draws through.
            const uint8_t k = in.byte();
            if (k < 80)
                XINITSQRTBL();
            else if (k < 120)
                std::memset(State.LutPointers, 0, sizeof State.LutPointers);
            else if (k < 180)
                INITVGADIB(in.number(), 1);
            else
                INITTRUDIB(in.number(), 1);
            break;
        }
    }
    return op == 12;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    // A fresh start: the viewer's usual set-up.
    XINITSQRTBL();
    GETCOLORDEPTH(24);
    INITTRUDIB(96, 1);
    XSETWINPARMS(1, w.screens[3].sourceBitmap, w.screens[3].window, w.screens[3].source, 0, 0, 0, 0, 48);
    SETMEMBUFF(0);
    PASSMEMDIBPTR(w.source);
    PASSMEMCLPPTR(w.dest);
    SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
    Win16ResetFaults();

    Reader in(data, size);
    Untouched before;
    for (int n = 0; n < 48 && !in.done(); ++n) {
        const bool setsUp = step(in);
        if (Win16FaultCount() != 0) finding("the stand-in refused an access");
        // Only the set-up step may change the tables and the line header.
        if (setsUp) {
            before.take();
        } else if (const char* part = before.changed()) {
            std::fprintf(stderr, "geometry_fuzzer: %s changed\n", part);
            finding("a geometry export changed engine state it does not own");
        }
    }
    return 0;
}
