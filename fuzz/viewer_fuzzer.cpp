// The viewer stand-in's whole path from file bytes to window and memory
// image: its GIF reader, then its decode-and-render of every frame (up to
// four) through the library, at a colour depth chosen from the bytes.
//
// The viewer sets the library up soundly whatever the file says, so any
// access the stand-in refuses is a finding, as is an outcome whose pixels do
// not match its size, or a use of read-buffer bytes no read delivered.
#include "memory_file.h"
#include "read_guard.h"

#include "gif_file.h"
#include "render.h"

#include <win16/win16.h>

#include "rastel/engine_state.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "viewer_fuzzer: %s\n", what);
    std::abort();
}

int fileDescriptor() {
    static const int fd = memfd_create("viewer_fuzzer", 0);
    if (fd < 0) std::abort();
    return fd;
}

// Every depth the viewer offers, picked by a hash so that mutations of any
// byte move between them.
int depthFor(const uint8_t* data, size_t size) {
    static constexpr int kDepths[6] = {24, 16, 8, 3, 4, 5};
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return kDepths[h % 6];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ostrel::GifParseResult parsed = ostrel::parseGif(std::span<const uint8_t>(data, size));
    if (!parsed.file) return 0;
    const ostrel::GifFile& gif = *parsed.file;

    ostrel::RenderOptions options;
    options.depth = depthFor(data, size);
    options.lastFrame = gif.frames.empty() ? 0 : std::min<size_t>(gif.frames.size(), 4) - 1;

    // A fresh library, as in a new viewer process.
    fuzz::unguardReadBuffer();
    rastel::State = rastel::EngineState{};
    Win16ResetFaults();
    const int fd = fileDescriptor();
    fuzz::rewriteFile(fd, data, size);

    fuzz::guardReadBuffer();
    const ostrel::RenderOutcome outcome = ostrel::renderGif(fd, gif, options);
    fuzz::unguardReadBuffer();

    if (outcome.picture) {
        const ostrel::Picture& p = *outcome.picture;
        if (p.width == 0 || p.height == 0) finding("a picture without pixels");
        if (p.windowRgb.size() != size_t{3} * p.width * p.height) finding("window pixels do not match the size");
        if (p.memoryImage.size() < 1064) finding("memory image without its head");
    } else if (outcome.error.empty()) {
        finding("no picture and no reason");
    }
    if (Win16FaultCount() != 0) finding("the stand-in refused an access of the viewer's sound set-up");
    return 0;
}
