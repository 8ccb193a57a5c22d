// Message queues: GetMessage, PeekMessage, PostMessage, SendMessage,
// DispatchMessage, TranslateMessage, PostQuitMessage, DefWindowProc, and
// the host's idle hook, quit and wait.
#include <algorithm>
#include <chrono>

#include "keyboard_events.h"
#include "kernel/tasks.h"
#include "user/state.h"

namespace win16::user {
namespace {

// A zero wnd lets messages for any window through, even those with no window; otherwise the
// message's window or one of its ancestors must be wnd. With first and last both zero there is no
// range check. If only last is zero the range is empty: first 0x100 and last 0 admit nothing.
struct Filter {
    HWND wnd = 0;
    uint16_t first = 0, last = 0;
    bool admits(State& s, const MSG& m) const {
        if (first != 0 || last != 0) {
            if (m.message < first || m.message > last) return false;
        }
        if (wnd == 0) return true;
        // Climbs parent links only, not owner links, so a filter on a dialog admits messages for
        // its controls but not for windows it merely owns. A handle with no window behind it ends
        // the climb.
        for (HWND h = m.hwnd; h != 0;) {
            if (h == wnd) return true;
            Window* w = windowOf(s, h);
            h = w != nullptr ? w->parent : 0;
        }
        return false;
    }
};

// The time is stamped here, so a posted message carries the moment it was posted, while input,
// paint, timer and quit messages carry the moment they are built.
MSG message(State& s, HWND wnd, uint16_t id, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = wnd;
    m.message = id;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = now(s);
    return m;
}

// Keyboard input for the task: the oldest key event goes to the focus
// window, or to the active window as a system key when nothing has the
// focus; with neither it is dropped. An event for another task's window
// waits for that task.
bool takeInput(State& s, HTASK task, const Filter& filter, bool remove, MSG& out) {
    keys::KeyEvent e;
    while (keys::peekEvent(e)) {
        // A focus handle whose window no longer exists counts as no focus, so the key falls back
        // to the active window.
        const bool system = s.focus == 0 || windowOf(s, s.focus) == nullptr;
        const HWND target = system ? s.active : s.focus;
        Window* w = windowOf(s, target);
        if (w == nullptr) {
            keys::dropEvent();
            continue;
        }
        // The event stays at the front, and the events behind it wait too, which keeps keys in the
        // order they were typed.
        if (w->task != task) return false;
        uint16_t id = e.down ? WM_KEYDOWN : WM_KEYUP;
        if (system) id = e.down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
        // A release has bits 31 and 30 set (key going up, previously down) above a repeat count of
        // 1; a press carries just the count.
        const LPARAM lParam = e.down ? 1 : static_cast<LPARAM>(0xC0000001u);
        MSG m = message(s, target, id, e.vk, lParam);
        // A refused event is left in place as well, so a later call with a wider filter still
        // finds it.
        if (!filter.admits(s, m)) return false;
        if (remove) {
            keys::dropEvent();
            // The key table changes only when the message is really taken. TranslateMessage
            // therefore sees Shift as it was at this point in the message stream, not as the
            // keyboard is now.
            s.keyDown[e.vk] = e.down;
        }
        out = m;
        return true;
    }
    return false;
}

// Paint messages are never queued: they are made up from the window flags whenever nothing more
// urgent is waiting. Nothing is cleared here, so the same window is offered again until BeginPaint
// resets its flags; hence there is no remove parameter.
bool takePaint(State& s, HTASK task, const Filter& filter, MSG& out) {
    Window* best = nullptr;
    for (auto& [h, w] : s.windows) {
        if (w.task != task || !(w.needsPaint || w.needsFrame) || w.destroying) continue;
        if (!shownOnScreen(s, h)) continue;
        // The window created first wins, which paints parents before their children.
        if (best == nullptr || w.created < best->created) best = &w;
    }
    if (best == nullptr) return false;
    MSG m = message(s, best->handle, WM_PAINT, 0, 0);
    if (!filter.admits(s, m)) return false;
    out = m;
    return true;
}

bool takeTimer(State& s, HTASK task, const Filter& filter, bool remove, MSG& out) {
    const uint32_t t = now(s);
    Timer* due = nullptr;
    for (Timer& k : s.timers) {
        // The signed difference keeps working when the 32-bit millisecond clock wraps: with due at
        // 0xFFFFFFF0 and t at 5 it is 21, so the timer is due.
        if (k.task != task || static_cast<int32_t>(t - k.due) < 0) continue;
        if (due == nullptr || static_cast<int32_t>(k.due - due->due) < 0) due = &k;
    }
    if (due == nullptr) return false;
    MSG m = message(s, due->wnd, WM_TIMER, due->id, 0);
    if (!filter.admits(s, m)) return false;
    // One tick however late: a timer that fell due several times over
    // still gives one message, and runs on from now.
    if (remove) due->due = t + due->period;
    out = m;
    return true;
}

// Milliseconds until the task's next timer: 0 when one is already overdue, -1 when the task has
// none, which the waiting loop reads as no deadline.
int32_t msUntilTimer(State& s, HTASK task) {
    const uint32_t t = now(s);
    int64_t best = -1;
    for (const Timer& k : s.timers) {
        if (k.task != task) continue;
        const int64_t left = std::max<int32_t>(0, static_cast<int32_t>(k.due - t));
        if (best < 0 || left < best) best = left;
    }
    return static_cast<int32_t>(best);
}

// The next message for the calling task; false when there is none and
// wait is off. A thread that is no task gets WM_QUIT.
bool takeMessage(const Filter& filter, bool remove, bool wait, MSG& out) {
    const HTASK task = kernel::currentTask();
    State& s = state();
    Hold hold(s.lock);
    for (;;) {
        // Looked up afresh on each pass, because the lock is given up while waiting and the queue
        // may have changed or gone.
        Queue* q = queueOf(s, task);
        if (q == nullptr) {
            out = message(s, 0, WM_QUIT, 0, 0);
            return true;
        }
        // Posted messages come first, oldest first; those the filter refuses are stepped over and
        // keep their place.
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (!filter.admits(s, *it)) continue;
            out = *it;
            if (remove) q->posted.erase(it);
            return true;
        }
        // Quit is a flag rather than a queue entry, so it arrives after the posted messages the
        // filter admits, cannot be shut out by a full queue, and ignores the filter.
        if (q->quit) {
            out = message(s, 0, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0);
            if (remove) q->quit = false;
            return true;
        }
        // The order sets the priority: keys, then painting, then timers. Evaluation stops at the
        // first source that yields a message, so the others are left untouched.
        if (takeInput(s, task, filter, remove, out) || takePaint(s, task, filter, out) ||
            takeTimer(s, task, filter, remove, out))
            return true;
        if (!wait) return false;

        const int32_t until = msUntilTimer(s, task);
        // Marked idle before the notification, so that Win16WaitForIdle counts this task when it
        // wakes. From here on, wake() clearing the flag is the signal to look again.
        q->idle = true;
        s.changed.notify_all();
        if (s.hook != nullptr) {
            // Copied while the lock is held, since Win16SetIdleHook may replace both once it is
            // released. The hook runs unlocked so that it can post messages or call other
            // functions that take the lock.
            const Win16IdleHook hook = s.hook;
            void* context = s.hookContext;
            hold.unlock();
            hook(context, task, until);
            hold.lock();
        } else if (s.testClock || until < 0) {
            // With the test clock, real time passing makes no timer due, so only wake() ends the
            // wait; the same goes for a task without timers. The predicate absorbs spurious
            // wakeups.
            s.changed.wait(hold, [&] { return !q->idle; });
        } else {
            // Ends at the next timer's due time or at a wake(), whichever is earlier; the next
            // pass finds out which it was.
            s.changed.wait_for(hold, std::chrono::milliseconds(until), [&] { return !q->idle; });
        }
        // After a timeout or a returning hook the flag may still be set, though the task is about
        // to look for work.
        if (Queue* again = queueOf(s, task)) again->idle = false;
    }
}

}  // namespace

// Also drops the focus and active handles if they name this window, so that later keys are not
// aimed at it. The caller holds the lock.
void forgetWindow(State& s, HWND wnd) {
    std::erase_if(s.timers, [&](const Timer& t) { return t.wnd == wnd; });
    for (auto& [task, q] : s.queues) std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == wnd; });
    if (s.focus == wnd) s.focus = 0;
    if (s.active == wnd) s.active = 0;
}

}  // namespace win16::user

using namespace win16::user;

extern "C" {

BOOL16 GetMessage(MSG* msg, HWND wnd, uint16_t first, uint16_t last) {
    MSG m{};
    // The result needs no check: with wait on, takeMessage returns only once it has a message.
    takeMessage(Filter{wnd, first, last}, true, true, m);
    if (msg != nullptr) *msg = m;
    return m.message == WM_QUIT ? 0 : 1;
}

// Unlike GetMessage, this returns 1 for WM_QUIT too, so the caller has to look at the message
// itself. Without PM_REMOVE a posted message, key, due timer or quit flag stays for the next call.
BOOL16 PeekMessage(MSG* msg, HWND wnd, uint16_t first, uint16_t last, uint16_t remove) {
    MSG m{};
    if (!takeMessage(Filter{wnd, first, last}, (remove & PM_REMOVE) != 0, false, m)) return 0;
    if (msg != nullptr) *msg = m;
    return 1;
}

BOOL16 TranslateMessage(const MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN) return 0;
    const uint16_t vk = msg->wParam;
    bool shift = false;
    {
        // The lock is held just for this read; PostMessage below takes it again, and the mutex is
        // not recursive.
        State& s = state();
        Hold hold(s.lock);
        shift = s.keyDown[VK_SHIFT];
    }
    int ch = -1;
    // Letter key codes equal the capitals, so without Shift 'A' (65) becomes 65 + 32 = 97, 'a'.
    // Digits and the few control keys pass unchanged whatever Shift says.
    if (vk >= 'A' && vk <= 'Z')
        ch = shift ? vk : vk + ('a' - 'A');
    else if (vk >= '0' && vk <= '9')
        ch = vk;
    else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB)
        ch = vk;
    if (ch < 0) return 0;
    // Posted messages are taken before keyboard input, so the character reaches the program ahead
    // of the next key event.
    PostMessage(msg->hwnd, WM_CHAR, static_cast<WPARAM>(ch), msg->lParam);
    return 1;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == 0) return 0;
    return callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL16 PostMessage(HWND wnd, uint16_t id, WPARAM wParam, LPARAM lParam) {
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, wnd);
    if (w == nullptr) return 0;
    Queue* q = queueOf(s, w->task);
    // Fails once kQueueSize messages (8) are waiting; the caller learns of it only from the 0
    // returned.
    if (q == nullptr || q->posted.size() >= kQueueSize) return 0;
    q->posted.push_back(message(s, wnd, id, wParam, lParam));
    wake(s);
    return 1;
}

// Runs the procedure directly on the calling thread, past the queue, whichever task owns the
// window.
LRESULT SendMessage(HWND wnd, uint16_t id, WPARAM wParam, LPARAM lParam) {
    return callProcedure(wnd, id, wParam, lParam);
}

void PostQuitMessage(int16_t exitCode) { Win16PostQuit(GetCurrentTask(), exitCode); }

// Task 0 addresses every task. The result is 0 when no queue was found to mark. A second call
// before the quit message is taken replaces the exit code.
BOOL16 Win16PostQuit(HTASK task, int16_t exitCode) {
    State& s = state();
    Hold hold(s.lock);
    bool posted = false;
    for (HTASK t : win16::kernel::tasks()) {
        if (task != 0 && t != task) continue;
        if (Queue* q = queueOf(s, t)) {
            q->quit = true;
            q->quitCode = exitCode;
            posted = true;
        }
    }
    wake(s);
    return posted ? 1 : 0;
}

void Win16SetIdleHook(Win16IdleHook hook, void* context) {
    State& s = state();
    Hold hold(s.lock);
    s.hook = hook;
    s.hookContext = context;
    // Sends tasks that are already waiting round their loop again, so that they go on to use the
    // new hook.
    wake(s);
}

// A count of 0 succeeds at once. Queues are made on first use, so a task that has not yet asked
// for a message is not counted.
BOOL16 Win16WaitForIdle(uint16_t count, uint32_t timeoutMs) {
    State& s = state();
    Hold hold(s.lock);
    auto enough = [&] {
        size_t idle = 0;
        for (const auto& [task, q] : s.queues) idle += q.idle ? 1 : 0;
        return idle >= count;
    };
    return s.changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), enough) ? 1 : 0;
}

LRESULT DefWindowProc(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // The pair draws the frame, erases the background and clears the paint flags; without
            // it takePaint would offer WM_PAINT for this window again and again.
            BeginPaint(wnd, &ps);
            EndPaint(wnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = 0;
            {
                State& s = state();
                Hold hold(s.lock);
                if (Window* w = windowOf(s, wnd)) brush = w->background;
            }
            // Returning 0 tells BeginPaint that nothing was erased, which it passes on in fErase.
            if (brush == 0) return 0;
            RECT r;
            GetClientRect(wnd, &r);
            FillRect(static_cast<HDC>(wParam), &r, brush);
            return 1;
        }
        case WM_CLOSE: DestroyWindow(wnd); return 0;
        default: return 0;
    }
}

}  // extern "C"
