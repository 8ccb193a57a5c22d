// The system clock (real, or the test clock) and window timers. A timer
// posts nothing by itself: the owning task's GetMessage gives WM_TIMER
// when it looks for messages and finds the timer due.
#include <algorithm>

#include "user/state.h"

using namespace win16::user;

extern "C" {

uint32_t GetTickCount(void) {
    State& s = state();
    Hold hold(s.lock);
    return now(s);
}

uint16_t SetTimer(HWND wnd, uint16_t id, uint16_t periodMs, FARPROC timerProc) {
    if (timerProc != nullptr) return 0;  // timer procedures are not offered
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, wnd);
    if (w == nullptr) return 0;
    const uint32_t period = std::max<uint32_t>(periodMs, 1);
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.wnd == wnd && t.id == id; });
    if (it == s.timers.end()) {
        if (s.timers.size() >= kMaxTimers) return 0;
        s.timers.push_back(Timer{wnd, id, w->task, period, 0});
        it = s.timers.end() - 1;
    }
    it->period = period;
    it->due = now(s) + period;
    wake(s);
    return id;
}

BOOL16 KillTimer(HWND wnd, uint16_t id) {
    State& s = state();
    Hold hold(s.lock);
    const size_t before = s.timers.size();
    std::erase_if(s.timers, [&](const Timer& t) { return t.wnd == wnd && t.id == id; });
    return s.timers.size() != before ? 1 : 0;
}

void Win16UseTestClock(BOOL16 on) {
    State& s = state();
    Hold hold(s.lock);
    if (on && !s.testClock) s.testNow = now(s);
    s.testClock = on != 0;
    wake(s);
}

void Win16AdvanceClock(uint32_t ms) {
    State& s = state();
    Hold hold(s.lock);
    if (s.testClock) s.testNow += ms;
    wake(s);
}

}  // extern "C"
