// MakeProcInstance and FreeProcInstance over a fixed set of thunks: each
// thunk is a function of its own, so an instance is an address distinct from
// every procedure and from every other live instance. The calls that take a
// procedure look the address up and call the bound procedure; a thunk called
// directly does nothing.
#include "kernel/proc_instances.h"

#include <array>
#include <mutex>
#include <utility>

namespace win16::kernel {
namespace {

constexpr int kThunks = 64;

struct Binding {
    FARPROC procedure = nullptr;
    HINSTANCE instance = 0;
    bool live = false;
};

struct Instances {
    std::mutex lock;
    std::array<Binding, kThunks> bindings{};
    int next = 0;  // freed thunks are reused as late as possible
};

Instances& instances() {
    static Instances* i = new Instances();
    return *i;
}

// Each thunk remembers which one it is so that no two bodies are the same
// and no optimiser folds them into one address.
volatile int strayThunkCalls[kThunks];

template <int N>
void thunk() {
    strayThunkCalls[N] = strayThunkCalls[N] + 1;
}

template <int... N>
constexpr std::array<FARPROC, kThunks> makeThunks(std::integer_sequence<int, N...>) {
    return {&thunk<N>...};
}

const std::array<FARPROC, kThunks> kThunkTable = makeThunks(std::make_integer_sequence<int, kThunks>{});

int thunkIndex(FARPROC p) {
    for (int i = 0; i < kThunks; ++i)
        if (kThunkTable[i] == p) return i;
    return -1;
}

}  // namespace

bool resolveProcedure(FARPROC p, FARPROC& procedure) {
    const int i = thunkIndex(p);
    if (i < 0) {
        procedure = p;
        return true;
    }
    Instances& all = instances();
    std::lock_guard<std::mutex> hold(all.lock);
    if (!all.bindings[i].live) return false;
    procedure = all.bindings[i].procedure;
    return true;
}

}  // namespace win16::kernel

using namespace win16::kernel;

extern "C" {

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance) {
    if (proc == nullptr) return nullptr;
    FARPROC target = proc;
    if (!resolveProcedure(proc, target)) return nullptr;  // an instance of a freed instance
    Instances& all = instances();
    std::lock_guard<std::mutex> hold(all.lock);
    for (int tried = 0; tried < kThunks; ++tried) {
        const int i = (all.next + tried) % kThunks;
        Binding& b = all.bindings[i];
        if (b.live) continue;
        b = Binding{target, instance, true};
        all.next = (i + 1) % kThunks;
        return kThunkTable[i];
    }
    return nullptr;
}

void FreeProcInstance(FARPROC proc) {
    const int i = thunkIndex(proc);
    if (i < 0) return;
    Instances& all = instances();
    std::lock_guard<std::mutex> hold(all.lock);
    all.bindings[i].live = false;
}

}  // extern "C"
