/*
 * Holds the one shared State and the helpers through which windows, queues, time and stacking of
 * parents are looked up. The state is built on first use, together with the two system classes and
 * the handler for a closed screen. Most helpers expect the caller to hold its lock, while
 * callProcedure and inputArrived take it themselves and must be called without it. Waiting tasks
 * are tied together by wake(), which clears the idle flags and signals the condition they sleep
 * on.
 */
#include "user/state.h"

#include "messages/settings.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "kernel/tasks.h"
#include "screen_pace.h"

namespace win16::user {

const char kDialogClass[] = "#32770";
const char kStaticClass[] = "STATIC";

namespace {

uint32_t realClock() {
    using namespace std::chrono;
    // The clock starts at 0 on the first call and wraps after 2^32 milliseconds, about 49.7 days;
    // users compare times by signed difference.
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

// The user closed the desktop window that shows the screen: the session
// ends, and every task gets the quit message.
void endSession() {
    State& s = state();
    Hold hold(s.lock);
    // Reaches only queues that exist already, and sets the flag directly so that a full queue is
    // no obstacle.
    for (auto& [task, q] : s.queues) {
        q.quit = true;
        q.quitCode = 0;
    }
    wake(s);
}

// WIN16_CLOCK=stopped: time stands still, so that timers never fall due,
// for tests that drive a program by hand.
bool clockStopped() {
    const char* value = std::getenv("WIN16_CLOCK");
    if (value == nullptr || *value == '\0') return false;
    if (std::strcmp(value, "stopped") == 0) return true;
    // An unknown value is reported, and the clock runs as if nothing had been set.
    sayRefusedSetting("WIN16_CLOCK=", value, "\"stopped\" (time stands still)", "the clock runs");
    return false;
}

void addSystemClass(State& s, const char* name, WNDPROC proc, HBRUSH background) {
    WindowClass c;
    c.name = name;
    // Atoms are handed out in sequence from 0xC000, so the static class gets 0xC000 and the dialog
    // class 0xC001.
    c.atom = s.nextAtom++;
    c.proc = proc;
    c.background = background;
    s.classes.push_back(c);
}

}  // namespace

State& state() {
    // Initialised once, even if several threads arrive together, and never freed. Code run in here
    // must use s: calling state() again would re-enter the unfinished initialisation.
    static State* made = [] {
        auto* s = new State();
        const HBRUSH white = GetStockObject(WHITE_BRUSH);
        addSystemClass(*s, kStaticClass, staticProc, white);
        addSystemClass(*s, kDialogClass, DefDlgProc, white);
        s->testClock = clockStopped();
        win16::screen::whenClosed(endSession);
        return s;
    }();
    return *made;
}

Window* windowOf(State& s, HWND wnd) {
    auto it = s.windows.find(wnd);
    // The pointer refers into the map and holds until that window is erased, so it must not be
    // kept after the lock is released.
    return it == s.windows.end() || wnd == 0 ? nullptr : &it->second;
}

Queue* queueOf(State& s, HTASK task) {
    if (task == 0) return nullptr;
    auto it = s.queues.find(task);
    if (it != s.queues.end()) return &it->second;
    // An existing queue is returned without asking whether the task still lives; the check only
    // stops new queues from being made for dead tasks.
    if (!kernel::isTask(task)) return nullptr;
    return &s.queues[task];
}

uint32_t now(const State& s) { return s.testClock ? s.testNow : realClock(); }

void wake(State& s) {
    // The flags go first because they are what the sleepers test: a notification alone would send
    // them back to sleep.
    for (auto& [task, q] : s.queues) q.idle = false;
    s.changed.notify_all();
}

std::vector<HWND> familyOf(State& s, HWND wnd, bool owned) {
    std::vector<HWND> out;
    if (windowOf(s, wnd) == nullptr) return out;
    out.push_back(wnd);
    // Breadth first over parents and owners; a window is added once.
    for (size_t i = 0; i < out.size(); ++i) {
        // Each window's direct relatives are sorted by creation before they are appended, and the
        // outer loop then visits them in turn. Parents thus precede children, and the search for
        // duplicates also ends any loop in the links.
        std::vector<std::pair<uint64_t, HWND>> next;
        for (auto& [h, w] : s.windows)
            if ((w.parent == out[i] || (owned && w.owner == out[i])) &&
                std::find(out.begin(), out.end(), h) == out.end())
                next.emplace_back(w.created, h);
        std::sort(next.begin(), next.end());
        for (auto& [c, h] : next) out.push_back(h);
    }
    return out;
}

bool shownOnScreen(State& s, HWND wnd) {
    // The limit of 64 levels ends the climb if parent links ever form a loop; such a window counts
    // as not shown.
    for (int depth = 0; depth < 64; ++depth) {
        Window* w = windowOf(s, wnd);
        if (w == nullptr || !w->visible) return false;
        if (w->parent == 0) return true;
        wnd = w->parent;
    }
    return false;
}

HWND topLevelOf(State& s, HWND wnd) {
    for (int depth = 0; depth < 64; ++depth) {
        Window* w = windowOf(s, wnd);
        if (w == nullptr) return 0;
        if (w->parent == 0) return wnd;
        wnd = w->parent;
    }
    return 0;
}

// Child windows have at most a one-pixel border, whatever other frame styles they carry. For the
// rest the thick frame outranks the dialog frame, and that the plain border.
Rect frameInsets(uint32_t style) {
    if (style & WS_CHILD) {
        const int32_t b = (style & WS_BORDER) ? 1 : 0;
        return Rect{b, b, b, b};
    }
    int32_t side = 0;
    if (style & WS_THICKFRAME)
        side = kFrame;
    else if ((style & WS_CAPTION) == WS_DLGFRAME)
        side = kDialogFrame;
    else if (style & WS_BORDER)
        side = kBorder;
    int32_t top = side;
    // The caption height overlaps the frame by one border line: a plain captioned window gets 1 +
    // 20 - 1 = 20 at the top, one with a thick frame 4 + 20 - 1 = 23.
    if ((style & WS_CAPTION) == WS_CAPTION) top = side + kCaption - kBorder;
    return Rect{side, top, side, side};
}

int32_t mulDiv(int32_t x, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return 0;
    const int64_t p = static_cast<int64_t>(x) * numerator;
    const int64_t half = denominator / 2;
    // Halves round away from zero on both sides: 7 * 1 / 2 gives (7 + 1) / 2 = 4 and -7 gives -4.
    // The 64-bit product cannot overflow, and the result is clamped to 16 bits.
    const int64_t q = p >= 0 ? (p + half) / denominator : -((-p + half) / denominator);
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT16_MIN, INT16_MAX));
}

LRESULT callProcedure(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        State& s = state();
        Hold hold(s.lock);
        Window* w = windowOf(s, wnd);
        if (w == nullptr) return 0;
        // Only the procedure's address leaves the locked block, so the window may be destroyed
        // during the call without a stale pointer being used.
        proc = w->proc;
    }
    return proc != nullptr ? proc(wnd, message, wParam, lParam) : 0;
}

// Makes tasks waiting in takeMessage go round again and look at the key events.
void inputArrived() {
    State& s = state();
    Hold hold(s.lock);
    wake(s);
}

}  // namespace win16::user
