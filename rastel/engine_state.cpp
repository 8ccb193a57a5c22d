// The record, and the registration of the library's own buffers as segments
// so that the host can reach them through far pointers.
#include "engine_state.h"

#include <win16/memory.h>

namespace rastel {

EngineState State{};

namespace {

FarPtr registerBuffer(void* base, std::size_t size) {
    return MAKE_FAR(Win16RegisterSegment(base, static_cast<uint32_t>(size)), 0);
}

BufferSelectors registerBuffers() {
    BufferSelectors b{};
    b.PixelBuffer = registerBuffer(State.PixelBuffer, sizeof State.PixelBuffer);
    b.TgaBuffer = registerBuffer(State.TgaBuffer, sizeof State.TgaBuffer);
    b.ReadBuffer = registerBuffer(State.ReadBuffer, sizeof State.ReadBuffer);
    b.Lut[0] = registerBuffer(State.Lut, sizeof State.Lut);
    b.Lut[1] = registerBuffer(State.BmpLut, sizeof State.BmpLut);
    b.Lut[2] = registerBuffer(State.Lut2, sizeof State.Lut2);
    b.Lut[3] = registerBuffer(State.BmpLut2, sizeof State.BmpLut2);
    return b;
}

// The buffers are registered when the library is loaded.
[[gnu::constructor]] void registerAtLoad() { bufferAddresses(); }

}  // namespace

const BufferSelectors& bufferAddresses() {
    static const BufferSelectors addresses = registerBuffers();
    return addresses;
}

}  // namespace rastel
