// PCX files and PCX run-length data.
//
// 1. XPCX2RAW over the input after its first eight bytes, which give four
//    requests (16-bit, any value) used in turn until the data is used up,
//    against a byte-wise model of the expansion: the same result, the same
//    TGA buffer (bytes past the result untouched included), GETFILELOC at
//    the bytes consumed and EndOfData at the data's end.
// 2. The whole input as a file through the viewer stand-in's PCX reader and
//    renderer, at a colour depth chosen from the bytes.
// Read-buffer bytes that no read delivered are poisoned (read_guard.cpp);
// any access the stand-in refuses is a finding.
#include "read_guard.h"
#include "viewer_checks.h"

#include "session/pcx_render.h"

#include <rastel/rastel.h>
#include <win16/win16.h>

#include "engine_state.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

using rastel::State;
constexpr size_t kTga = rastel::kTgaBufferSize;
constexpr size_t kBlock = rastel::kReadBufferSize;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "pcx_fuzzer: %s\n", what);
    std::abort();
}

// The expansion as the run-length rule states it, one byte at a time.
struct Model {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool triedPastEnd = false;
    bool started = false;  // a call has read; before that the place is -12288
    uint8_t tga[kTga];

    int call(int count) {
        if (count <= 0) return 0;
        started = true;
        const int wanted = std::min(count, static_cast<int>(kTga) - 62);
        int written = 0;
        while (written < wanted) {
            if (pos >= size) {
                triedPastEnd = true;
                break;
            }
            const uint8_t b = data[pos++];
            if (b < 0xC0) {
                tga[written++] = b;
                continue;
            }
            if (pos >= size) {
                triedPastEnd = true;
                break;
            }
            const uint8_t v = data[pos++];
            std::memset(tga + written, v, b & 0x3F);
            written += b & 0x3F;
        }
        return written;
    }
    // The library notices the end when it takes a short block's last byte,
    // or when a read after a full block delivers nothing.
    int32_t place() const { return started ? static_cast<int32_t>(pos) : -static_cast<int32_t>(kBlock); }
    bool ended() const { return (pos == size && size % kBlock != 0) || triedPastEnd; }
};

void expandAgainstModel(const uint8_t* data, size_t size) {
    if (size < 8) return;
    int16_t requests[4];
    std::memcpy(requests, data, 8);
    static Model model;
    model.data = data + 8;
    model.size = size - 8;
    model.pos = 0;
    model.triedPastEnd = false;
    model.started = false;

    fuzz::unguardReadBuffer();
    rastel::State = rastel::EngineState{};
    const int fd = fuzz::inputFile();
    fuzz::rewriteFile(fd, data + 8, size - 8);
    for (size_t i = 0; i < kTga; ++i) model.tga[i] = State.TgaBuffer[i] = static_cast<uint8_t>(i * 7 + 3);

    fuzz::guardReadBuffer();
    XDISKPARMS(static_cast<uint16_t>(fd), 0);
    // Every call with a positive request takes a byte or meets the end;
    // three calls after the end check that nothing moves any more.
    const bool anyPositive = std::any_of(requests, requests + 4, [](int16_t r) { return r > 0; });
    const size_t calls = anyPositive ? 4 * (model.size + 2) : 4;
    int afterEnd = 0;
    for (size_t k = 0; k < calls; ++k) {
        const int request = requests[k % 4];
        const int got = XPCX2RAW(static_cast<int16_t>(request));
        const int want = model.call(request);
        if (got != want) finding("XPCX2RAW's result differs from the model's");
        // The buffer up to well past what the call may have touched.
        const size_t compared = std::min(kTga, static_cast<size_t>(std::max(request, 0)) + 128);
        if (std::memcmp(State.TgaBuffer, model.tga, compared) != 0) finding("the TGA buffer differs from the model's");
        if (GETFILELOC() != model.place()) finding("GETFILELOC is not the bytes consumed");
        if ((State.EndOfData == -1) != model.ended()) finding("EndOfData does not mark the data's end");
        if (model.triedPastEnd && ++afterEnd > 3) break;
    }
    if (std::memcmp(State.TgaBuffer, model.tga, kTga) != 0) finding("the TGA buffer differs from the model's");
    fuzz::unguardReadBuffer();
}

void renderFile(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    // Headers of huge pictures only cost time here; the limits are tested.
    const ostrel::PcxParseResult parsed = ostrel::parsePcx(bytes);
    if (parsed.file && std::uint64_t{parsed.file->width} * parsed.file->height > (1u << 20)) return;
    const int fd = fuzz::freshViewer(data, size);
    fuzz::guardReadBuffer();
    const ostrel::RenderOutcome outcome = ostrel::renderPcxFile(fd, bytes, {fuzz::depthFor(data, size), 0, {}, {}});
    const ostrel::PcxReport report = ostrel::readPcxInfo(fd, bytes);
    fuzz::unguardReadBuffer();

    if (const char* fault = fuzz::outcomeFault(outcome)) finding(fault);
    if (outcome.picture && outcome.picture->damage.empty() != report.problem.empty())
        finding("view and info disagree about the data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    expandAgainstModel(data, size);
    renderFile(data, size);
    return 0;
}
