// Which rows of a display were drawn on since a host last took them: what
// the desktop screen copies, a few rows at a time, while drawing goes on.
#include <win16/screen.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "gdi/objects.h"
#include "screen_pace.h"

using namespace win16::gdi;

namespace {

// Set under the lock by a draw on a followed display, read by the
// DrawingCall of the same call after the lock is released.
thread_local bool drewOnFollowedDisplay = false;

// Tries before a drawing call sleeps on the lock: some tens of microseconds,
// far more than the screen keeps it once a drawing call waits.
constexpr int kSpins = 1024;

// Drawing calls between their start and the release of the lock. The
// screen takes the lock only while there is none and lets go after the row
// it is copying as soon as one comes: the drawing call then waits for one
// row at most, and never for a sleeping screen to be woken (which would
// cost it a system call in its unlock).
std::atomic<int> drawersAround{0};

// How long the screen looks for a moment between drawing calls before it
// waits its turn like any other caller.
constexpr auto kSpinBeforeNap = std::chrono::microseconds(20);
constexpr auto kNap = std::chrono::microseconds(50);
constexpr auto kMostPatience = std::chrono::milliseconds(2);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The GDI lock for the screen's take, in a moment when no drawing call is
// under way; after kMostPatience it waits for the lock all the same, so that
// a program drawing without pause is still shown.
std::unique_lock<std::mutex> lockBetweenDrawingCalls() {
    using Clock = std::chrono::steady_clock;
    std::mutex& lock = gdiLock();
    const auto start = Clock::now();
    for (auto now = start; now - start < kMostPatience;) {
        for (int i = 0; i < 64; ++i) {
            if (drawersAround.load(std::memory_order_acquire) == 0 && lock.try_lock())
                return std::unique_lock<std::mutex>(lock, std::adopt_lock);
            relax();
        }
        now = Clock::now();
        if (now - start >= kSpinBeforeNap) std::this_thread::sleep_for(kNap);
    }
    return std::unique_lock<std::mutex>(lock);
}

}  // namespace

namespace win16::gdi {

void noteDrawn(Display& d, int32_t top, int32_t bottom) {
    if (d.changedRows.empty() || top >= bottom) return;
    top = std::max<int32_t>(top, 0);
    bottom = std::min<int32_t>(bottom, d.height);
    if (top < bottom) std::memset(d.changedRows.data() + top, 1, static_cast<size_t>(bottom - top));
    drewOnFollowedDisplay = true;
}

DrawingCall::DrawingCall() {
    drawersAround.fetch_add(1, std::memory_order_acq_rel);
    std::mutex& lock = gdiLock();
    for (int i = 0; i < kSpins; ++i) {
        if (lock.try_lock()) return;
        relax();
    }
    lock.lock();
}

DrawingCall::~DrawingCall() {
    gdiLock().unlock();
    drawersAround.fetch_sub(1, std::memory_order_release);
    if (!drewOnFollowedDisplay) return;
    drewOnFollowedDisplay = false;
    win16::screen::paceDraw();
}

}  // namespace win16::gdi

extern "C" {

int Win16DisplayLayout(uint16_t display, WIN16_DISPLAY_LAYOUT* out) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Display* d = handles().get<Display>(display);
    if (d == nullptr || out == nullptr) return 0;
    out->bitsPerPixel = static_cast<int16_t>(d->bpp);
    out->width = static_cast<int16_t>(d->width);
    out->height = static_cast<int16_t>(d->height);
    out->stride = d->stride;
    out->colourVersion = d->colourVersion;
    return 1;
}

int Win16DisplayColours(uint16_t display, RGBQUAD* out256) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Display* d = handles().get<Display>(display);
    if (d == nullptr || out256 == nullptr) return 0;
    if (d->bpp == 4) {
        for (int i = 0; i < 16; ++i) out256[i] = RGBQUAD{kVgaColours[i].b, kVgaColours[i].g, kVgaColours[i].r, 0};
        return 1;
    }
    if (d->bpp != 8) return 0;
    for (int i = 0; i < 256; ++i) out256[i] = RGBQUAD{d->system[i].peBlue, d->system[i].peGreen, d->system[i].peRed, 0};
    return 1;
}

int Win16TrackDisplay(uint16_t display, int on) {
    std::lock_guard<std::mutex> hold(gdiLock());
    Display* d = handles().get<Display>(display);
    if (d == nullptr) return 0;
    if (!on) {
        std::vector<uint8_t>().swap(d->changedRows);
        return 1;
    }
    if (d->changedRows.empty()) d->changedRows.assign(static_cast<size_t>(d->height), 1);
    return 1;
}

int32_t Win16TakeDisplayRows(uint16_t display, int32_t from, int32_t maxRows, uint8_t* copy, uint32_t capacity,
                             uint8_t* changed) {
    const std::unique_lock<std::mutex> hold = lockBetweenDrawingCalls();
    Display* d = handles().get<Display>(display);
    if (d == nullptr || d->changedRows.empty() || copy == nullptr || changed == nullptr) return -1;
    if (static_cast<uint64_t>(d->stride) * static_cast<uint64_t>(d->height) > capacity) return -1;
    int32_t y = std::clamp<int32_t>(from, 0, d->height);
    for (int32_t taken = 0; y < d->height && taken < maxRows; ++y) {
        if (!d->changedRows[static_cast<size_t>(y)]) continue;
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(d->stride);
        d->changedRows[static_cast<size_t>(y)] = 0;
        // A row drawn again as the copy has it is nothing new to the host.
        if (std::memcmp(copy + at, d->pixels.data() + at, static_cast<size_t>(d->stride)) != 0) {
            std::memcpy(copy + at, d->pixels.data() + at, static_cast<size_t>(d->stride));
            changed[y] = 1;
        }
        ++taken;
        if (drawersAround.load(std::memory_order_relaxed) != 0) return y + 1;
    }
    return y;
}

}  // extern "C"
