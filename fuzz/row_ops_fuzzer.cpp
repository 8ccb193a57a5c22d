// The row operations, the HSV analysis, the fade and the label with hostile
// arguments: widths, rows, percents and masks of any value, DIB pointers
// into, beside and past a bitmap whose size the input chooses, TGA buffer
// addresses inside and outside their buffer, string destinations of any
// size and place.
//
// Blocks allocated just before and after the bitmap hold a fence pattern;
// any change to them is a finding, as is any access that the stand-in
// refuses (the library must not try one) and any HSV result out of range.
#include <rastel/rastel.h>
#include <win16/memory.h>

#include "engine_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "row_ops_fuzzer: %s\n", what);
    std::abort();
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ >= end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t word() {
        const uint8_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    uint32_t lng() {
        const uint16_t low = word();
        return low | uint32_t{word()} << 16;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

constexpr uint8_t kFence = 0xA7;
constexpr uint32_t kFenceBytes = 4096;

struct Block {
    explicit Block(uint32_t size) : size(size) {
        handle = GlobalAlloc(GHND, size);
        far = GlobalLock(handle);
        host = Win16ResolveHuge(far, size);
        if (!host) std::abort();
    }
    ~Block() { GlobalFree(handle); }
    uint32_t size;
    HGLOBAL handle = 0;
    FarPtr far = 0;
    uint8_t* host = nullptr;
};

bool fenced(const Block& b) {
    return std::all_of(b.host, b.host + b.size, [](uint8_t v) { return v == kFence; });
}

// A far address the input picks: in or around `block`, in or around the
// TGA buffer, null, or any value at all; never one in the fences, which a
// call may then rightly change.
FarPtr pickAddress(Input& in, const Block& block, const Block& fence1, const Block& fence2) {
    const uint8_t kind = in.byte();
    const int32_t delta = static_cast<int16_t>(in.word()) * (kind & 0x10 ? 16 : 1);
    FarPtr p = 0;
    switch (kind % 5) {
        case 0: p = Win16HugeAdd(block.far, std::max<int32_t>(delta, 0)); break;
        case 1: p = Win16HugeAdd(block.far, static_cast<int32_t>(block.size) - (delta & 0x7FFF)); break;
        case 2: p = Win16HugeAdd(GETMEMADDRTGABUFF(), delta & 0x7FFF); break;
        case 3: p = 0; break;
        default: p = in.lng();
    }
    const uint16_t selector = FAR_SELECTOR(p);
    return selector == FAR_SELECTOR(fence1.far) || selector == FAR_SELECTOR(fence2.far) ? 0 : p;
}

void checkHsv() {
    if (GETHSVHUE() > 3600 || GETHSVSAT() < 0 || GETHSVSAT() > 255 || GETHSVVAL() > 255 || GETHSVMID() > GETHSVVAL() ||
        GETHSVPRI() > 6 || GETHSVSEC() > 6 || GETHSVMIX() < 0 || GETHSVMIX() > 99)
        finding("HSV result out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    rastel::State = rastel::EngineState{};
    Win16ResetFaults();

    // Fences before and after the bitmap, which may span several tiles.
    Block before(kFenceBytes);
    const uint32_t low = in.word();
    Block bitmap(1 + (low | static_cast<uint32_t>(in.byte() & 3) << 16));
    Block after(kFenceBytes);
    std::memset(before.host, kFence, before.size);
    std::memset(after.host, kFence, after.size);
    for (uint32_t i = 0; i < bitmap.size; ++i) bitmap.host[i] = static_cast<uint8_t>(i * 13);

    for (int calls = 0; calls < 64 && !in.empty(); ++calls) {
        const uint8_t op = in.byte();
        if (op & 0x80) {
            PASSMEMDIBPTR(pickAddress(in, bitmap, before, after));
            SETMEMADDRTGABUFF(op & 0x40 ? pickAddress(in, bitmap, before, after) : GETMEMADDRTGABUFF());
        }
        const auto width = static_cast<int16_t>(in.word());
        const auto row = static_cast<int16_t>(in.word());
        const uint16_t percent = in.word();
        const auto mask = static_cast<int16_t>(in.word());
        switch (op % 13) {
            case 0: ZTBRIGHTNESS(width, row, percent, mask); break;
            case 1: ZTCONTRAST(width, row, percent, mask); break;
            case 2: TGA565(width, row); break;
            case 3: TGA655(width, row); break;
            case 4: TGA664(width, row); break;
            case 5: TRUEGRAY(width, row); break;
            case 6: ZTCONCENTRATE(width, row, static_cast<int16_t>(percent), mask); break;
            case 7:
                RGB2HSV(width, row, static_cast<int16_t>(percent));
                checkHsv();
                break;
            case 8:
            case 9: {
                const FarPtr dest = pickAddress(in, bitmap, before, after);
                const FarPtr got = op % 13 == 8
                                       ? ZTFADEPAL(dest, static_cast<int32_t>(percent | uint32_t(mask) << 16), row)
                                       : MODIFYZTSTR(dest);
                if (got != 0 && got != dest) finding("string copy handed back another pointer");
                break;
            }
            case 10: SAVEDACTBL24(width, row, static_cast<int16_t>(percent), mask); break;
            case 11:
                rastel::State.TgaBuffer[static_cast<uint16_t>(width) % rastel::kTgaBufferSize] = uint8_t(row);
                break;
            default:
                ZTBRIGHTNESS(static_cast<int16_t>(width & 0x1FFF), static_cast<int16_t>(row & 0x3F), percent, mask);
        }
        if (Win16FaultCount() != 0) finding("the library tried an access outside a segment");
    }
    if (!fenced(before) || !fenced(after)) finding("a block beside the bitmap was written");
    return 0;
}
