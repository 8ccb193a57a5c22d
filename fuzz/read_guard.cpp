// DosRead and DosReadHost of the fuzz targets: the stand-in's calls, found
// behind ours with dlsym, plus the poisoning of undelivered read-buffer bytes.
#include "read_guard.h"

#include <win16/dos.h>

#include "engine_state.h"

#include <dlfcn.h>
#include <sanitizer/asan_interface.h>

#include <cstdlib>

namespace {

using rastel::State;

// Read by both wrappers below; while false they pass reads on without touching the poisoning.
bool guarding = false;

template <typename Fn>
Fn realCall(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (f == nullptr) std::abort();
    return reinterpret_cast<Fn>(f);
}

bool isReadBuffer(const void* host) { return host == State.ReadBuffer; }

// A negative result counts as nothing delivered and poisons the whole buffer. After 100 bytes,
// everything from offset 100 on is poisoned, including what an earlier, longer block left there.
void poisonAfter(int32_t delivered) {
    const size_t from = delivered < 0 ? 0 : static_cast<size_t>(delivered);
    if (from < sizeof State.ReadBuffer)
        ASAN_POISON_MEMORY_REGION(State.ReadBuffer + from, sizeof State.ReadBuffer - from);
}

}  // namespace

namespace fuzz {

void guardReadBuffer() {
    guarding = true;
    ASAN_POISON_MEMORY_REGION(State.ReadBuffer, sizeof State.ReadBuffer);
}

// Needed before anything writes the buffer directly, such as a reset of State, which would itself
// be reported.
void unguardReadBuffer() {
    guarding = false;
    ASAN_UNPOISON_MEMORY_REGION(State.ReadBuffer, sizeof State.ReadBuffer);
}

}  // namespace fuzz

extern "C" {

int32_t DosReadHost(uint16_t handle, void* buffer, uint16_t count) {
    static const auto real = realCall<int32_t (*)(uint16_t, void*, uint16_t)>("DosReadHost");
    const bool guarded = guarding && isReadBuffer(buffer);
    // The real read must be able to write anywhere in the buffer, which the previous read may have
    // left poisoned.
    if (guarded) ASAN_UNPOISON_MEMORY_REGION(State.ReadBuffer, sizeof State.ReadBuffer);
    const int32_t n = real(handle, buffer, count);
    if (guarded) poisonAfter(n);
    return n;
}

int32_t DosRead(uint16_t handle, FarPtr buffer, uint16_t count) {
    static const auto real = realCall<int32_t (*)(uint16_t, FarPtr, uint16_t)>("DosRead");
    // Only a read aimed at the buffer's very start is guarded, here recognised by its far address.
    const bool guarded = guarding && buffer == rastel::bufferAddresses().ReadBuffer;
    if (guarded) ASAN_UNPOISON_MEMORY_REGION(State.ReadBuffer, sizeof State.ReadBuffer);
    const int32_t n = real(handle, buffer, count);
    if (guarded) poisonAfter(n);
    return n;
}

}  // extern "C"
