// The viewer stand-in's whole path from file bytes to window and memory
// image: its GIF reader, then its decode-and-render of every frame (up to
// four) through the library, at a colour depth chosen from the bytes.
//
// The viewer sets the library up soundly whatever the file says, so any
// access the stand-in refuses is a finding, as is an outcome whose pixels do
// not match its size, or a use of read-buffer bytes no read delivered.
#include "read_guard.h"
#include "viewer_checks.h"

#include "readers/gif_file.h"
#include "session/render.h"

#include <win16/win16.h>

#include "engine_state.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "viewer_fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ostrel::GifParseResult parsed = ostrel::parseGif(std::span<const uint8_t>(data, size));
    if (!parsed.file) return 0;
    const ostrel::GifFile& gif = *parsed.file;
    // Huge canvases are slow to fill and find nothing small ones do not (the
    // size checks are tested on their own): like the readers' targets, the
    // fuzzer keeps to pictures of at most 2^22 pixels.
    constexpr uint64_t MostPixels = uint64_t{1} << 22;
    uint64_t width = gif.screenWidth, height = gif.screenHeight;
    for (const ostrel::GifFrame& f : gif.frames) {
        width = std::max<uint64_t>(width, uint64_t{f.left} + f.width);
        height = std::max<uint64_t>(height, uint64_t{f.top} + f.height);
    }
    if (width * height > MostPixels) return 0;

    ostrel::RenderOptions options;
    options.depth = fuzz::depthFor(data, size);
    options.lastFrame = gif.frames.empty() ? 0 : std::min<size_t>(gif.frames.size(), 4) - 1;

    const int fd = fuzz::freshViewer(data, size);
    fuzz::guardReadBuffer();
    const ostrel::RenderOutcome outcome = ostrel::renderGif(fd, gif, options);
    fuzz::unguardReadBuffer();

    if (const char* fault = fuzz::outcomeFault(outcome)) finding(fault);
    return 0;
}
